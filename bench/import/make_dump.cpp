// A dump of the public CDDB's shape, written by us: a tar of the eleven
// category directories (rock and misc the largest), one file per disc ID,
// entries of 3 to 22 tracks whose disc IDs come from their tables of
// contents (so the first bytes fall as real discs make them fall), some
// filed under two disc IDs, titles in Latin-1 and UTF-8, the odd bad file,
// and a COPYING and a README at the top. Beside it, discs.txt: tables of
// contents of discs in the dump and of discs not in it, for the lookups.
//
// Usage: make_dump ENTRIES TAR DISCS [SEED]   (pipe TAR through lbzip2 after)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/toc_forms.h"

namespace {

// Shares of the dump by category, in the table's order, per thousand.
constexpr struct {
  const char* name;
  int share;
} kCategories[] = {{"blues", 35},  {"classical", 95}, {"country", 40}, {"data", 25},   {"folk", 60},
                   {"jazz", 65},   {"misc", 260},     {"newage", 45},  {"reggae", 15}, {"rock", 300},
                   {"soundtrack", 60}};

const char* const kWords[] = {"Harbour", "Lights", "Night",  "Ferry",   "Summer", "Rain",  "Blue",    "Road",
                              "Winter",  "Song",   "River",  "Heart",   "Fire",   "Stone", "Morning", "Dance",
                              "Caf\xe9", "Na\xefve", "S\xc3\xa9" "ance", "\xc3\x9c" "ber", "Moon", "Glass", "Garden", "Echo"};

class Tar {
 public:
  explicit Tar(std::FILE* out) : out_(out) {}
  void Add(const std::string& path, const std::string& data, bool directory = false) {
    char header[512] = {};
    std::snprintf(header, 100, "%s", path.c_str());
    std::snprintf(header + 100, 8, "%07o", directory ? 0755 : 0644);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    std::snprintf(header + 124, 12, "%011lo", static_cast<unsigned long>(data.size()));
    std::snprintf(header + 136, 12, "%011lo", 1700000000ul);
    header[156] = directory ? '5' : '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header + 148, 8, "%06o", sum);
    std::fwrite(header, 1, 512, out_);
    std::fwrite(data.data(), 1, data.size(), out_);
    static const char zeros[512] = {};
    if (data.size() % 512) std::fwrite(zeros, 1, 512 - data.size() % 512, out_);
  }
  void End() {
    static const char zeros[1024] = {};
    std::fwrite(zeros, 1, sizeof zeros, out_);
  }

 private:
  std::FILE* out_;
};

struct Disc {
  vantrel::DiscLayout layout;
  std::string id;
};

Disc RandomDisc(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> tracks(3, 22), seconds(90, 420), frames(0, 74);
  Disc d;
  const int n = tracks(rng);
  std::uint32_t at = 150 + static_cast<std::uint32_t>(frames(rng) * 3);
  for (int i = 0; i < n; ++i) {
    d.layout.offsets.push_back(at);
    at += static_cast<std::uint32_t>(seconds(rng) * 75 + frames(rng));
  }
  d.layout.leadOut = at;
  d.id = vantrel::DiscIdText(vantrel::CddbDiscId(d.layout));
  return d;
}

std::string Words(std::mt19937_64& rng, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kWords / sizeof kWords[0] - 1);
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string(kWords[pick(rng)]);
  return text;
}

std::string Entry(std::mt19937_64& rng, const Disc& d, const std::string& discIds, const char* eol) {
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line("# xmcd");
  line("#");
  line("# Track frame offsets:");
  for (std::uint32_t o : d.layout.offsets) line("#\t" + std::to_string(o));
  line("#");
  line("# Disc length: " + std::to_string(d.layout.leadOut / 75) + " seconds");
  line("#");
  line("# Revision: " + std::to_string(std::uniform_int_distribution<int>(0, 4)(rng)));
  line("# Submitted via: dumpmaker 1.0");
  line("#");
  line("DISCID=" + discIds);
  line("DTITLE=" + Words(rng, 2) + " / " + Words(rng, 3));
  line("DYEAR=" + std::to_string(std::uniform_int_distribution<int>(1960, 2023)(rng)));
  line("DGENRE=" + Words(rng, 1));
  for (std::size_t i = 0; i < d.layout.offsets.size(); ++i) line("TTITLE" + std::to_string(i) + "=" + Words(rng, 3));
  line("EXTD=");
  for (std::size_t i = 0; i < d.layout.offsets.size(); ++i) line("EXTT" + std::to_string(i) + "=");
  line("PLAYORDER=");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_dump ENTRIES TAR DISCS [SEED]\n");
    return 2;
  }
  const long total = std::atol(argv[1]);
  std::FILE* out = std::string(argv[2]) == "-" ? stdout : std::fopen(argv[2], "wb");
  std::FILE* discs = std::fopen(argv[3], "w");
  if (out == nullptr || discs == nullptr) return 1;
  std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 21);
  Tar tar(out);
  tar.Add("COPYING", "The dump's licence, as the public one carries it.\n");
  tar.Add("README", "The categories' directories hold one xmcd entry per disc ID.\n");
  long written = 0, hits = 0;
  for (const auto& category : kCategories) {
    const long count = total * category.share / 1000;
    std::unordered_set<std::string> used;
    tar.Add(std::string(category.name) + "/", "", true);
    // Disc IDs collide often (a disc's length and track count make most of
    // one): a disc whose ID the category holds already is drawn again.
    long attempts = 0;
    for (long i = 0; i < count && attempts < 50 * count; ++attempts) {
      Disc d = RandomDisc(rng);
      if (!used.insert(d.id).second) continue;
      ++i;
      const int kind = std::uniform_int_distribution<int>(0, 9999)(rng);
      const char* eol = kind % 10 == 0 ? "\r\n" : "\n";
      if (kind < 2) {  // the odd bad file
        tar.Add(std::string(category.name) + "/" + d.id, "<html>not an entry</html>\n");
        continue;
      }
      if (kind < 200) {  // filed under two disc IDs
        Disc other = d;
        other.layout.leadOut += 75;
        other.id = vantrel::DiscIdText(vantrel::CddbDiscId(other.layout));
        if (used.insert(other.id).second) {
          const std::string text = Entry(rng, d, d.id + "," + other.id, eol);
          tar.Add(std::string(category.name) + "/" + d.id, text);
          tar.Add(std::string(category.name) + "/" + other.id, text);
          written += 2;
          ++i;
          continue;
        }
      }
      tar.Add(std::string(category.name) + "/" + d.id, Entry(rng, d, d.id, eol));
      ++written;
      if (hits < 50 && i % 997 == 0) {
        std::fprintf(discs, "hit %s %s %s\n", category.name, d.id.c_str(), vantrel::LibdiscidForm(d.layout).c_str());
        ++hits;
      }
    }
  }
  for (int i = 0; i < 20; ++i) {
    Disc d = RandomDisc(rng);
    std::fprintf(discs, "miss - %s %s\n", d.id.c_str(), vantrel::LibdiscidForm(d.layout).c_str());
  }
  tar.End();
  std::fclose(discs);
  if (out != stdout) std::fclose(out);
  std::fprintf(stderr, "make_dump: %ld entry files\n", written);
  return 0;
}
