#!/usr/bin/env python3
"""The Windows floor, read back from the binaries: Windows XP SP3 on any i686.

  check_floor.py imports --objdump OBJDUMP --cc CC [--expect NAME]... FILE...
  check_floor.py instructions --objdump OBJDUMP --sources DIR_OR_FILE...
                 [--expect NAME]... FILE...
  (--sources once for each file or folder)

imports: every function FILE imports is one that XP's system DLLs have. The
system's headers, read with _WIN32_WINNT at XP's 0x0501, declare only what XP
has (a newer function, such as GetTickCount64, is declared from 0x0600 on), so
each imported name is compiled against them, and an undeclared one is a
finding. So is an import by ordinal, or from a DLL that XP lacks.

instructions: no instruction newer than the i686 (the Pentium Pro: no MMX, no
SSE) runs outside a feature check. Code built for more, by a target attribute
on its function (__attribute__((target("sse2"))) or [[gnu::target(...)]]), is
called only where the processor has it; every other function of FILE's code
must hold i686 instructions only, but for the feature checks themselves: the
runtime's, and XGETBV in a function that asks CPUID first. The names of the
marked functions are taken from the sources given.

With --expect, the check passes when its findings are exactly those names
(tests/windows/floor_fixture.cpp shows that it finds what it must).
"""
import argparse
import bisect
import os
import re
import subprocess
import sys
import tempfile

# The DLLs of XP that the module and the host may import from.
XP_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL", "SHELL32.DLL", "WINMM.DLL",
           "WSOCK32.DLL", "MSVCRT.DLL"}

# The C runtime's start-up and locking entry points, which the runtime's own
# start-up code calls and no public header declares; msvcrt.dll has exported
# them since long before XP.
CRT_STARTUP = {"__getmainargs", "__wgetmainargs", "__set_app_type", "__p__commode", "__p__fmode",
               "__initenv", "__winitenv", "_initterm", "_amsg_exit", "_lock", "_unlock", "__dllonexit",
               "_onexit"}

HEADERS = ["windows.h", "winsock.h", "mmsystem.h", "shellapi.h", "sddl.h", "stdio.h", "stdlib.h",
           "string.h", "wchar.h", "time.h", "locale.h", "ctype.h", "math.h", "signal.h", "setjmp.h",
           "errno.h", "io.h", "fcntl.h", "direct.h", "process.h", "malloc.h", "sys/stat.h",
           "sys/types.h", "sys/timeb.h", "sys/utime.h", "conio.h", "float.h"]
XP_DEFINES = ["-D_WIN32_WINNT=0x0501", "-DWINVER=0x0501", "-D__MSVCRT_VERSION__=0x0700"]


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (" ".join(args), done.stderr))
    return done.stdout


def imported(objdump, path):
    """{DLL: [name or '#ordinal', ...]} from the import tables."""
    dump = run([objdump, "-p", path])
    tables = dump.split("The Import Tables", 1)
    if len(tables) < 2:
        sys.exit("%s: no import tables found" % path)
    result, dll = {}, None
    for line in tables[1].splitlines():
        if line.startswith("The Export Tables") or line.startswith("PE File Base Relocations"):
            break
        m = re.match(r"\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).upper()
            result.setdefault(dll, [])
            continue
        m = re.match(r"\t[0-9a-f]+\t\s*(\d+)\s+(\S+)", line)
        if dll and m:
            result[dll].append(m.group(2))
            continue
        m = re.match(r"\t[0-9a-f]+\t\s*<none>\s+([0-9a-f]+)", line)
        if dll and m:
            result[dll].append("#" + m.group(1))
    return result


def undeclared(cc, names):
    """The names the system's headers do not declare for XP."""
    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.c")
        with open(probe, "w") as f:
            for header in HEADERS:
                f.write("#include <%s>\n" % header)
            f.write("void probe(void) {\n")
            for name in names:
                # A name the headers define as a macro (__mb_cur_max) is declared too.
                f.write("#ifndef %s\n  (void)&%s;\n#endif\n" % (name, name))
            f.write("}\n")
        done = subprocess.run([cc, "-fsyntax-only", "-w"] + XP_DEFINES + [probe], capture_output=True,
                              text=True)
    missing = set(re.findall(r"['\u2018]([A-Za-z_][A-Za-z_0-9]*)['\u2019] undeclared", done.stderr))
    if done.returncode != 0 and not missing:
        sys.exit("the probe of the headers failed for another reason:\n" + done.stderr)
    return missing


def check_imports(args):
    findings = []
    for path in args.files:
        tables = imported(args.objdump, path)
        if not tables:
            sys.exit("%s: imports nothing: not a module objdump can read?" % path)
        names = set()
        for dll, functions in sorted(tables.items()):
            if dll not in XP_DLLS:
                findings.append((dll, "%s imports from %s, which Windows XP does not have" % (path, dll)))
            for name in functions:
                if name.startswith("#"):
                    findings.append((dll + name, "%s imports %s by ordinal %s" % (path, dll, name[1:])))
                elif name not in CRT_STARTUP:
                    names.add(name)
        for name in sorted(undeclared(args.cc, sorted(names))):
            findings.append((name, "%s imports %s, which Windows XP does not have" % (path, name)))
        count = sum(len(f) for f in tables.values())
        print("%s: %d imports from %s" % (path, count, ", ".join(sorted(tables))))
    return findings


# Registers of the MMX, SSE, AVX and AVX-512 units.
VECTOR_REGISTER = re.compile(r"%(?:mm[0-7]|[xyz]mm\d+|k[0-7])\b")
# Instructions newer than the Pentium Pro that use no such register. Not TZCNT:
# it is REP BSF, which a processor without BMI1 runs as BSF, and the compiler
# emits it so only where the two agree (the operand is never zero).
NEWER = {
    "popcnt", "lzcnt", "andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "mulx", "pdep", "pext",
    "rorx", "sarx", "shlx", "shrx", "movbe", "crc32", "adcx", "adox", "prefetchw", "prefetchnta",
    "prefetcht0", "prefetcht1", "prefetcht2", "lfence", "mfence", "sfence", "clflush", "clflushopt", "clwb",
    "fisttp", "fisttps", "fisttpl", "fisttpll", "monitor", "mwait", "rdrand", "rdseed", "xgetbv", "xsave",
    "xrstor", "xsaveopt", "fxsave", "fxrstor", "cmpxchg16b", "ldmxcsr", "stmxcsr", "movnti", "emms",
    "femms", "rdtscp", "rdpid",
}
# The runtime's own feature checks: libgcc's reading of the processor's
# features (behind __builtin_cpu_supports) asks XGETBV only where CPUID says
# it may, and libstdc++'s std::random_device takes RDRAND or RDSEED only where
# CPUID has them.
FEATURE_CHECK = {"__cpu_indicator_init", "get_available_features", "__x86_rdrand", "__x86_rdseed",
                 "__x86_rdseed_rdrand"}
TARGET_ATTRIBUTE = re.compile(r"(?:__attribute__\s*\(\(\s*(?:[^()]|\([^()]*\))*?\btarget\s*\(\s*\"([^\"]+)\"\s*\)"
                              r"(?:[^()]|\([^()]*\))*\)\)|\[\[[^\]]*\bgnu::target\s*\(\s*\"([^\"]+)\"\s*\)[^\]]*\]\])")


def marked_functions(sources):
    """{name: target} of the functions the sources build for more than i686."""
    files = []
    for source in sources:
        if os.path.isdir(source):
            for root, dirs, names in os.walk(source):
                dirs[:] = [d for d in dirs if not d.startswith(("build", "."))]
                files += [os.path.join(root, n) for n in names if n.endswith((".cpp", ".h", ".c", ".cc"))]
        else:
            files.append(source)
    marked = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in TARGET_ATTRIBUTE.finditer(text):
            # The declarator that follows: the last name before its parameters.
            rest = text[m.end():m.end() + 400]
            head = rest.split("(", 1)[0]
            names = re.findall(r"[A-Za-z_][A-Za-z_0-9]*", head)
            if names:
                marked[names[-1]] = m.group(1) or m.group(2)
    return marked


class Code:
    """Who owns each byte of a binary's code section, from its symbol table."""

    def __init__(self, objdump, path):
        headers = run([objdump, "-h", path])
        sections = {}
        for m in re.finditer(r"^\s*(\d+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)", headers, re.M):
            sections[int(m.group(1)) + 1] = (m.group(2), int(m.group(4), 16))
        table = run([objdump, "-t", path]).splitlines()
        functions = []     # (address, symbol)
        self.data = []     # [lo, hi): exception tables and constructor lists kept in the code section
        self.unnamed = []  # (lo, hi): input sections of code not named after a function
        for i, line in enumerate(table):
            m = re.match(r"\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+[0-9a-f]+\)\(scl\s+\d+\) "
                         r"\(nx (\d)\) 0x([0-9a-f]+) (.+)$", line)
            if not m or sections.get(int(m.group(1)), ("",))[0] != ".text":
                continue
            address = sections[int(m.group(1))][1] + int(m.group(3), 16)
            name = m.group(4)
            size = re.search(r"scnlen 0x([0-9a-f]+)", table[i + 1]) if m.group(2) == "1" and i + 1 < len(table) else None
            if not name.startswith("."):
                functions.append((address, name))
            elif re.match(r"\.(gcc_except_table|ctors|dtors|rdata)", name):
                if size:
                    self.data.append((address, address + int(size.group(1), 16)))
            else:
                # The input section of one function (.text$NAME, .text.unlikely.NAME) bears
                # its name, without the underscore that its symbol has in front.
                section = re.match(r"\.text(?:\$|\.unlikely\.|\.startup\.)(.+)$", name)
                if section:
                    functions.append((address, "_" + section.group(1)))
                elif size:
                    self.unnamed.append((address, address + int(size.group(1), 16)))
        functions.sort()
        self.starts = [a for a, _ in functions]
        self.symbols = [n for _, n in functions]
        self.readable = demangled(objdump, sorted(set(self.symbols)))

    def is_data(self, address):
        return any(lo <= address < hi for lo, hi in self.data)

    def owners(self, address):
        """The functions the instruction at address may belong to: the one
        before it, or, at the head of an input section before its first
        function's symbol, the functions that section holds (a static
        function of the runtime's that kept no symbol of its own)."""
        i = bisect.bisect_right(self.starts, address) - 1
        for lo, hi in self.unnamed:
            if lo <= address < hi and (i < 0 or self.starts[i] < lo):
                inside = [self.readable.get(n, n) for a, n in zip(self.starts, self.symbols) if lo <= a < hi]
                return inside or ["(unnamed code at %x)" % lo]
        return [self.readable.get(self.symbols[i], self.symbols[i])] if i >= 0 else ["(before any symbol)"]


def demangled(objdump, names):
    """Readable names, by the c++filt beside the cross objdump."""
    if not names:
        return {}
    cxxfilt = re.sub(r"objdump$", "c++filt", objdump)
    done = subprocess.run([cxxfilt, "-_"], input="\n".join(names), capture_output=True, text=True)
    out = done.stdout.splitlines() if done.returncode == 0 else names
    return dict(zip(names, out))


def base_name(readable):
    """FindAvx2 of 'vcddb::(anonymous namespace)::FindAvx2(char const*) [clone .cold]'."""
    readable = re.sub(r"\s*\[clone [^\]]*\]", "", readable)
    readable = re.sub(r"\.(cold|part|isra|constprop|lto_priv)(\.\d+)*$", "", readable)
    readable = readable.replace("(anonymous namespace)", "{anonymous}")
    if "(" not in readable:
        # A C name, with the underscore of the 32-bit symbols in front: _name, _name@12.
        readable = re.sub(r"@\d+$", "", readable)
        return readable[1:] if readable.startswith("_") else readable
    head = readable.split("(", 1)[0]
    # Without template arguments: FindSse2 of FindSse2<true>.
    while re.search(r"<[^<>]*>\s*$", head):
        head = re.sub(r"<[^<>]*>\s*$", "", head)
    return head.split("::")[-1].strip()


def check_instructions(args):
    marked = marked_functions(args.sources)
    findings = []
    for path in args.files:
        code = Code(args.objdump, path)
        dump = run([args.objdump, "-d", "-j", ".text", "--no-show-raw-insn", path])
        offending = {}
        asks_cpuid = set()
        allowed = set()
        for line in dump.splitlines():
            m = re.match(r"\s*([0-9a-f]+):\t(\S+)\s*(.*)$", line)
            if not m:
                continue
            address, mnemonic, operands = int(m.group(1), 16), m.group(2), m.group(3)
            if mnemonic == "cpuid":
                asks_cpuid.add(" or ".join(code.owners(address)))
            if not (VECTOR_REGISTER.search(operands) or mnemonic in NEWER) or code.is_data(address):
                continue
            owners = code.owners(address)
            checked = [base_name(o) for o in owners if base_name(o) in marked or base_name(o) in FEATURE_CHECK]
            if checked:
                allowed.update(checked)
                continue
            owner = " or ".join(owners)
            offending.setdefault(owner, []).append((address, mnemonic, operands))
        # XGETBV's one use is a feature check: reading which registers the
        # system saves, once CPUID has said that it may be asked. A function
        # that asks CPUID too is such a check.
        for owner in list(offending):
            if owner in asks_cpuid and all(mnemonic == "xgetbv" for _, mnemonic, _ in offending[owner]):
                allowed.add(base_name(owner))
                del offending[owner]
        for owner, instructions in sorted(offending.items()):
            lines = ["%x: %s %s" % i for i in instructions]
            findings.append((base_name(owner.split(" or ")[0]), "%s: %s holds %d instruction(s) newer than i686 "
                             "outside a feature check, first %s" % (path, owner, len(lines), lines[0])))
        print("%s: instructions beyond i686 only in %s" % (path, ", ".join(sorted(allowed)) or "no function"))
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=["imports", "instructions"])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--cc", help="the cross C compiler (imports)")
    parser.add_argument("--sources", action="append", default=[], help="a file or folder of the marked functions")
    parser.add_argument("--expect", action="append", default=[], help="a finding that must be made")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    if args.check == "imports" and not args.cc:
        parser.error("imports needs --cc")
    findings = check_imports(args) if args.check == "imports" else check_instructions(args)
    for _, message in findings:
        print(message)
    sys.stdout.flush()
    found = sorted({key for key, _ in findings})
    if args.expect:
        if found != sorted(set(args.expect)):
            sys.exit("findings %s, expected %s" % (found, sorted(set(args.expect))))
        print("found exactly what was expected: %s" % ", ".join(found))
        return
    if findings:
        sys.exit("%d finding(s): below the floor of Windows XP SP3 on an i686" % len(findings))


if __name__ == "__main__":
    main()
