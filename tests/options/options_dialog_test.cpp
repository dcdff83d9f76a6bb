// The "CDDB Options" dialog driven as a person would, through the scripted
// test double, on real profile files and directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/identity.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "platform/profile.h"
#include "platform/testing/seams.h"
#include "resources/dialogs.h"
#include "resources/module_resources.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"
#include "ui/options_dialog.h"
#include "platform/host_ui.h"

namespace vcddb::test {
namespace {

using platform::testing::ResetUi;
using platform::testing::Ui;

// Path here and Options in kOtherSection carry the names of keys that [CDDB] has too. A save that
// matched a key without looking at its section would change one of these lines, and the prefix and
// suffix checks further down would fail.
const std::string kHostSection = "[Vantrel CD Player]\nWindowX=10\nPath=/host/own\n";
const std::string kOtherSection = "[Other]\nOptions=7\n";

// Each test calls Load itself, because the profile must be on disk before the driver attaches and
// reads it. Run then plays a script against the dialog, and the test compares three things: the
// boxes shown (Messages), the keys now in the file (Saved), and the whole file against before.
class OptionsDialogTest : public DriverTest {
 protected:
  // The profile: the host's own sections around a [CDDB] section of lines.
  void Load(const std::vector<std::string>& cddbLines) {
    std::string text = kHostSection + "[CDDB]\n";
    for (const std::string& line : cddbLines) text += line + "\n";
    WriteFile(dir.ProfilePath(), text + kOtherSection);
    // Read back before AttachDriver, so a change that attaching made to the file would also count
    // as a difference from before.
    before = ReadFile(dir.ProfilePath());
    ResetUi();
    AttachDriver(&kModuleResources);
  }
  // Scripts and expected values are written before the temporary directory has a name, so they use
  // marks: "set 1003 $DB" becomes "set 1003 " plus the path of the db directory. The search starts
  // again from the front after each replacement, so a value must not contain its own mark, or the
  // loop would not end.
  std::string Fill(std::string line) const {
    for (auto [mark, value] : {std::pair<std::string, std::string>{"$DB", Database()}, {"$NONE", dir.path() + "/none"}})
      for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), value);
    return line;
  }
  // The whole script is queued first, since DBProperties returns only when the dialog is over. The
  // result is 1 after an accepted OK, 0 when the dialog ends without one, and -1 when no dialog
  // could be shown.
  int Run(const std::vector<std::string>& script) {
    for (const std::string& line : script) Ui().dialogScript.push_back(Fill(line));
    return DBProperties(hostWindowForTest);
  }
  std::string Database() const { return dir.path() + "/db"; }
  // Reads the file through the profile functions and not DriverSettings, so it shows what was
  // really written. The default "<missing>" tells an absent key from one saved empty: a cleared
  // RemoteProxyServer gives "", a SubmitURL that was not written gives "<missing>".
  static std::string Saved(const char* key) {
    char value[512];
    platform::ProfileReadText("CDDB", key, "<missing>", value, sizeof value, kProfileFile);
    return value;
  }
  // The texts in the order the boxes appeared, so comparing the whole vector also catches a box
  // too many.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : Ui().boxes) texts.push_back(box.text);
    return texts;
  }
  void SetUp() override {
    DriverTest::SetUp();
    // db exists and none is never created: $DB and $NONE rely on this to be the good and the bad
    // directory for the store result rule.
    MakeDirs(Database());
  }

  // The profile's bytes as Load left them, for the tests in which nothing may be saved.
  std::string before;
  // The owner handed to DBProperties; 0 means no owner, and a test that wants one sets it before
  // Run.
  platform::WindowHandle hostWindowForTest = 0;
};

// One row of the table: the [CDDB] lines to load, the actions, and what must come of them. Values
// in saved may use the $DB and $NONE marks. Rows whose result is not 1 leave saved empty, because
// for them the entire file is compared with before.
struct Case {
  const char* name;
  std::vector<std::string> profile;
  // "press 1" is OK and "press 2" is Cancel. A refused OK leaves the dialog open, so a row that
  // ends in a refusal needs a "press 2" or "close" after it. "select" counts list entries from 1.
  std::vector<std::string> script;
  int result;
  std::vector<std::string> messages;
  std::vector<std::pair<const char*, std::string>> saved;  // after an OK
};

// Exactly the longest text that is kept: with "yyy" behind it in the row below, 258 characters go
// in and these 255 must come out.
const std::string k255(255, 'x');

// OPTIONS is a sum of bits: box 1000 is 1, 1001 is 2 and 1011 is 16, so the row that mends rule
// after rule ends at 1 + 2 + 16 = 19, and proxy with HTTP gives 96. Seven bits make at most 127,
// so 131 = 128 + 3 is saved as 3. In the mending row each OK stops at the first broken rule: six
// presses give five messages and then the save.
const Case kCases[] = {
    {"a path and a server missing: only the first rule speaks",
     {},
     {"check 1000", "check 1001", "set 1005", "press 1", "press 2"},
     0,
     {kNeedPathMessage},
     {}},
    {"the rules one after the other as each is mended",
     {},
     {"check 1000", "check 1001", "set 1005", "set 1006 0", "check 1002", "check 1011", "press 1", "set 1003 $DB",
      "press 1", "set 1005 my.server", "press 1", "set 1006 8880", "uncheck 1000", "press 1", "uncheck 1002",
      "press 1", "check 1000", "press 1"},
     1,
     {kNeedPathMessage, kNeedServerMessage, kNeedPortMessage, kStoreLocalMessage, kStoreResultMessage},
     {{"OPTIONS", "19"}, {"RemoteServer", "my.server"}, {"RemotePort", "8880"}}},
    {"store local and store result without query local: rule 4 only",
     {},
     {"check 1002", "check 1011", "press 1", "press 2"},
     0,
     {kStoreLocalMessage},
     {}},
    {"a port that is no number",
     {},
     {"check 1001", "set 1006 abc", "press 1", "press 2"},
     0,
     {kNeedPortMessage},
     {}},
    {"a negative port", {}, {"check 1001", "set 1006 -1", "press 1", "close"}, 0, {kNeedPortMessage}, {}},
    {"store result: an existing directory gets its separator",
     {},
     {"check 1000", "check 1011", "set 1003 $DB", "press 1"},
     1,
     {},
     {{"PATH", "$DB/"}, {"OPTIONS", "17"}}},
    {"store result: a directory that does not exist",
     {"Path=/old/"},
     {"check 1000", "check 1011", "set 1003 $NONE", "press 1", "press 2"},
     0,
     {kInvalidPathMessage},
     {}},
    {"without store result any path is taken",
     {},
     {"check 1000", "set 1003 $NONE", "press 1"},
     1,
     {},
     {{"PATH", "$NONE/"}, {"OPTIONS", "1"}}},
    {"no rule covers proxy, HTTP and e-mail",
     {"EmailServer=mail.example"},
     {"check 1013", "check 1012", "set 1015", "set 1010", "press 1"},
     1,
     {},
     {{"OPTIONS", "96"}, {"RemoteProxyServer", ""}, {"EmailServer", ""}}},
    {"HTTP paths are normalised",
     {},
     {"set 1016 cddb.cgi", "press 1"},
     1,
     {},
     {{"RemoteHTTPPath", "/cddb.cgi"}}},
    {"one trailing slash goes", {}, {"set 1016 cgi-bin/x.cgi//", "press 1"}, 1, {}, {{"RemoteHTTPPath", "/cgi-bin/x.cgi/"}}},
    {"no type chosen saves 0", {"Type=0"}, {"press 1"}, 1, {}, {{"TYPE", "0"}}},
    {"an unknown type shows no selection and saves 0", {"Type=5"}, {"press 1"}, 1, {}, {{"TYPE", "0"}}},
    {"a type chosen", {}, {"select 1004 1", "press 1"}, 1, {}, {{"TYPE", "1"}}},
    {"option bits outside the seven are cleared", {"Options=131", "Path=/srv/cddb"}, {"press 1"}, 1, {}, {{"OPTIONS", "3"}}},
    {"a timeout of 0 is taken", {}, {"set 1008 0", "press 1"}, 1, {}, {{"RemoteTimeout", "0"}}},
    {"numbers: blanks before, nothing after, 32 bits",
     {},
     {"set 1008  45", "set 1017 8080x", "set 1006 99999999999", "press 1"},
     1,
     {},
     {{"RemoteTimeout", "45"}, {"RemoteProxyPort", "0"}, {"RemotePort", "0"}}},
    {"servers chosen from the lists or typed",
     {},
     {"select 1005 4", "set 1014 my.http.example", "press 1"},
     1,
     {},
     {{"RemoteServer", "www.cddb.vantrel.example"}, {"RemoteHTTPServer", "my.http.example"}}},
    {"a chosen HTTP server", {}, {"select 1014 2", "press 1"}, 1, {}, {{"RemoteHTTPServer", "www.cddb.vantrel.example"}}},
    {"texts are cut to 255 characters",
     {},
     {"set 1009 " + k255 + "yyy", "press 1"},
     1,
     {},
     {{"EmailAddress", k255}}},
    // Refused as loading refuses it: a CR or tab of it would end a command
    // line and start another.
    {"a control character in a setting that goes onto the wire",
     {},
     {"set 1009 me@example.org\rRCPT TO:<victim@evil.example>", "press 1", "set 1009 me@example.org",
      "set 1005 cddb.test\tquit", "press 1", "set 1005 cddb.test", "press 1"},
     1,
     {ControlCharacterMessage("E-mail address", "EmailAddress"), ControlCharacterMessage("Server", "RemoteServer")},
     {{"EmailAddress", "me@example.org"}, {"RemoteServer", "cddb.test"}}},
    // Today's CDDB service: level 6, submission by HTTP, and for real.
    {"the service's controls untouched keep their defaults",
     {},
     {"press 1"},
     1,
     {},
     {{"ProtocolLevel", "1"}, {"SubmitMethod", "mail"}, {"SubmitMode", "test"}, {"SubmitURL", "<missing>"}}},
    {"level 6, by HTTP, for real",
     {"SubmitURL=http://cddb.test/submit.cgi"},
     {"check 1018", "select 1019 2", "uncheck 1020", "press 1"},
     1,
     {},
     {{"ProtocolLevel", "6"}, {"SubmitMethod", "http"}, {"SubmitMode", "submit"},
      {"SubmitURL", "http://cddb.test/submit.cgi"}}},
    {"and back",
     {"ProtocolLevel=6", "SubmitMethod=http", "SubmitMode=submit"},
     {"uncheck 1018", "select 1019 1", "check 1020", "press 1"},
     1,
     {},
     {{"ProtocolLevel", "1"}, {"SubmitMethod", "mail"}, {"SubmitMode", "test"}}},
    {"cancel saves nothing", {}, {"check 1000", "set 1003 /x", "press 2"}, 0, {}, {}},
    {"the close box is cancel", {}, {"check 1002", "close"}, 0, {}, {}},
    {"an action on a control the dialog lacks", {}, {"check 1099", "press 1"}, 0, {}, {}},
};

TEST_F(OptionsDialogTest, ScriptsGiveTheirMessagesAndProfiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(c.profile);
    EXPECT_EQ(Run(c.script), c.result);
    EXPECT_EQ(Messages(), c.messages);
    for (const auto& box : Ui().boxes) {
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.type, platform::MB_OK);
      // An ASSERT, because the next line indexes dialogs[0]. One dialog per row also shows that a
      // refused OK did not open a second one.
      ASSERT_EQ(Ui().dialogs.size(), 1u);
      EXPECT_EQ(box.owner, Ui().dialogs[0].handle);  // owned by the dialog
    }
    std::string after = ReadFile(dir.ProfilePath());
    // Without an accepted OK the file must be the same byte for byte, not just hold the same
    // values.
    if (c.result != 1) {
      EXPECT_EQ(after, before);
    } else {
      // The [CDDB] section may grow or shrink on a save, so the file is not compared whole: the
      // listed keys are looked up, and the host's text is checked at the front and at the back.
      for (const auto& [key, value] : c.saved) EXPECT_EQ(Saved(key), Fill(value)) << key;
      // The host's sections are as they were, line for line.
      EXPECT_EQ(after.substr(0, kHostSection.size()), kHostSection);
      EXPECT_EQ(after.substr(after.size() - kOtherSection.size()), kOtherSection);
      // LOGFILE, Domain and RepositoryAddress are never written.
      EXPECT_EQ(Saved("LOGFILE"), "<missing>");
      EXPECT_EQ(Saved("Domain"), "<missing>");
      EXPECT_EQ(Saved("RepositoryAddress"), "<missing>");
    }
    // Undoes the attach in Load, so that the next row starts from the settings in its own profile.
    DetachDriver();
  }
}

// Control 1013 exists, so the first action passes and just one error is recorded. The unknown
// control ends the dialog with 0, as a cancel would, although the script presses no button.
TEST_F(OptionsDialogTest, ScriptErrorNamesTheControl) {
  Load({});
  EXPECT_EQ(Run({"uncheck 1013", "check 1099"}), 0);
  ASSERT_EQ(Ui().scriptErrors.size(), 1u);
  EXPECT_EQ(Ui().scriptErrors[0], "dialog \"CDDB Options\" has no control 1099 (in \"check 1099\")");
}

TEST_F(OptionsDialogTest, OpeningShowsTheSettingsCentred) {
  // Several values are chosen to differ from what is shown: the paths lack their slashes, 128 is
  // an option bit with no check box, and the timeout is negative.
  Load({"Path=/srv/cddb", "Type=2", "Options=" + std::to_string(OPT_AUTO_REMOTE | OPT_NO_TRAY | OPT_USE_PROXY | 128),
        "RemoteServer=my.cddb", "RemotePort=8880", "RemoteHTTPServer=h.example", "RemoteHTTPPath=cgi/x.cgi",
        "RemoteProxyServer=proxy.example", "RemoteProxyPort=3128", "RemoteTimeout=-1", "EmailServer=smtp.example",
        "EmailAddress=me@example.org", "ProtocolLevel=6", "SubmitMethod=http", "SubmitMode=submit"});
  platform::WindowHandle owner = platform::RegisterWindow("VANTREL_CD_CLASS", "Vantrel CD Player");
  hostWindowForTest = owner;
  EXPECT_EQ(Run({"press 2"}), 0);
  ASSERT_EQ(Ui().dialogs.size(), 1u);
  const auto& call = Ui().dialogs[0];
  EXPECT_EQ(call.templateId, IDD_OPTIONS);
  EXPECT_EQ(call.owner, owner);
  const auto& shown = call.opened;
  // The three named option bits appear as 1001, 1007 and 1013; the other boxes must be clear,
  // which also shows that the extra 128 sets none of them.
  const std::pair<int, int> checks[] = {{1000, 0}, {1001, 1}, {1002, 0}, {1011, 0},
                                        {1007, 1}, {1012, 0}, {1013, 1}};
  for (auto [id, state] : checks) EXPECT_EQ(shown.Of(id).check, state) << id;
  EXPECT_EQ(shown.Of(IDC_PATH).text, "/srv/cddb/");
  // The selection counts from 0 while the setting counts from 1, with 0 for no type: Type=2 is
  // therefore entry 1, "Unix CDDB format".
  EXPECT_EQ(shown.Of(IDC_TYPE).selection, 1);
  EXPECT_EQ(shown.Of(IDC_TYPE).items, (std::vector<std::string>{"Windows CDDB format", "Unix CDDB format"}));
  EXPECT_EQ(shown.Of(IDC_SERVER).text, "my.cddb");
  EXPECT_EQ(shown.Of(IDC_SERVER).items, std::vector<std::string>(KnownServers, KnownServers + kKnownServerCount));
  EXPECT_EQ(shown.Of(IDC_HTTP_SERVER).items,
            std::vector<std::string>(KnownHTTPServers, KnownHTTPServers + kKnownHTTPServerCount));
  EXPECT_EQ(shown.Of(IDC_PORT).text, "8880");
  EXPECT_EQ(shown.Of(IDC_TIMEOUT).text, "4294967295");  // unsigned decimal
  EXPECT_EQ(shown.Of(IDC_HTTP_SERVER).text, "h.example");
  EXPECT_EQ(shown.Of(IDC_HTTP_PATH).text, "/cgi/x.cgi");
  EXPECT_EQ(shown.Of(IDC_PROXY_SERVER).text, "proxy.example");
  EXPECT_EQ(shown.Of(IDC_PROXY_PORT).text, "3128");
  EXPECT_EQ(shown.Of(IDC_EMAIL_SERVER).text, "smtp.example");
  EXPECT_EQ(shown.Of(IDC_EMAIL_ADDRESS).text, "me@example.org");
  EXPECT_EQ(shown.Of(IDC_PROTOCOL_LEVEL_6).check, 1);
  EXPECT_EQ(shown.Of(IDC_SUBMIT_METHOD).items, (std::vector<std::string>{"E-mail (SMTP Server)", "HTTP (SubmitURL)"}));
  EXPECT_EQ(shown.Of(IDC_SUBMIT_METHOD).selection, 1);
  EXPECT_EQ(shown.Of(IDC_SUBMIT_TEST).check, 0);
  // Centred on the 1024x768 screen: 327x283 dialog units are 490x459 pixels.
  ASSERT_FALSE(Ui().moves.empty());
  // A dialog unit is a quarter of the font's base width and an eighth of its height. With a base
  // of 6 by 13, 327 * 6 / 4 = 490 and 283 * 13 / 8 = 459, fractions dropped. Half of each, 245 and
  // 229, is taken from the screen's middle at 512, 384, so the corner lies at 267, 155.
  EXPECT_EQ(Ui().moves.back().left, 512 - 245);
  EXPECT_EQ(Ui().moves.back().top, 384 - 229);
}

TEST(OptionsTemplateTest, OkAndCancelSitAtTheBottomBelowEveryGroup) {
  // As in every Windows dialog: the buttons in one row under all else, the
  // dialog's margin below them.
  const platform::DialogTemplate& t = kOptionsTemplate;
  const platform::DialogControl* ok = nullptr;
  const platform::DialogControl* cancel = nullptr;
  int lowest = 0;
  for (unsigned i = 0; i < t.controlCount; ++i) {
    const platform::DialogControl& c = t.controls[i];
    if (c.id == platform::IDOK) ok = &c;
    if (c.id == platform::IDCANCEL) cancel = &c;
    // The buttons must stay out of the maximum: their own bottom edge lies below their top, so
    // counting them would make the comparison with ok->y fail for any layout.
    if (c.id == platform::IDOK || c.id == platform::IDCANCEL) continue;
    // A combo box's height is that of its list dropped down; shut, it is
    // one line of 14.
    bool combo = c.kind == platform::ControlKind::ComboBox || c.kind == platform::ControlKind::DropDownList;
    lowest = std::max(lowest, c.y + (combo ? 14 : c.cy));
  }
  // Stops here if the template lacks a button, since the lines below dereference both pointers.
  ASSERT_TRUE(ok != nullptr && cancel != nullptr);
  EXPECT_EQ(ok->y, cancel->y);
  EXPECT_GT(ok->y, lowest) << "a control reaches down to the buttons";
  EXPECT_EQ(t.cy - (ok->y + ok->cy), 7) << "the dialog's margin below the buttons";
  // Their place in the tab order stays: after the e-mail fields.
  EXPECT_EQ(t.controls[17].id, platform::IDOK);
  EXPECT_EQ(t.controls[18].id, platform::IDCANCEL);
}

// OK first copies the fields into DriverSettings, normalised, and then checks the rules. A refusal
// or a later Cancel does not take the copy back, so memory and file differ until the next attach.
// Options shows it: 2 from the file plus the two boxes checked here.
TEST_F(OptionsDialogTest, RejectedOkThenCancelKeepsEditsLiveAndTheFileAsItWas) {
  Load({"Path=/old/", "Options=2", "RemoteServer=old.server"});
  EXPECT_EQ(Run({"check 1000", "check 1011", "set 1003 $NONE", "set 1005 new.server", "set 1016 a.cgi", "press 1",
                 "press 2"}),
            0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kInvalidPathMessage});
  EXPECT_EQ(ReadFile(dir.ProfilePath()), before);
  // The normalised values are in force until the driver loads again.
  EXPECT_EQ(DriverSettings.Options, OPT_AUTO_LOCAL | OPT_AUTO_REMOTE | OPT_STORE_RESULT);
  EXPECT_EQ(std::string(DriverSettings.Path), dir.path() + "/none/");
  EXPECT_STREQ(DriverSettings.RemoteServer, "new.server");
  EXPECT_STREQ(DriverSettings.RemoteHTTPPath, "/a.cgi");
  // The next opening shows them.
  ResetUi();
  EXPECT_EQ(Run({"press 2"}), 0);
  EXPECT_EQ(Ui().dialogs[0].opened.Of(IDC_SERVER).text, "new.server");
  DetachDriver();
  AttachDriver(&kModuleResources);
  EXPECT_STREQ(DriverSettings.Path, "/old/");
  EXPECT_STREQ(DriverSettings.RemoteServer, "old.server");
}

// OK with a profile that cannot be written: the settings hold for this run,
// and the person and the outcome say that they were not saved, and why.
TEST_F(OptionsDialogTest, AnOkTheProfileCannotTakeIsToldNotSaved) {
  using platform::testing::FileOp;
  // One way for the save to fail, with the system's words that must reach the person. A failing
  // read belongs here as well: the save gives up on it and leaves the old file in place.
  struct Fault {
    FileOp op;
    int error;
    const char* words;
  } faults[] = {{FileOp::Rename, EACCES, "Permission denied"}, {FileOp::Write, 0, "No space left on device"},
                {FileOp::Read, EIO, "Input/output error"}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.words);
    Load({"RemoteServer=old.example"});
    // Set after Load, so that the driver's own reading of the profile succeeds and the fault meets
    // the save.
    platform::testing::FailFileOp(f.op, 1, f.error, "CDPLAYER.INI");
    // The result is still 1, as the dialog accepted the values; only LastOutcome and the box tell
    // that the file did not take them.
    EXPECT_EQ(Run({"set 1005 new.example", "press 1"}), 1);
    // Cleared before the file is read again, so the checks below are not hit by the fault
    // themselves.
    platform::testing::ClearFileFaults();
    EXPECT_STREQ(DriverSettings.RemoteServer, "new.example");
    EXPECT_EQ(ReadFile(dir.ProfilePath()), before);
    EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved);
    EXPECT_EQ(LastOutcome.reason, std::string("the settings could not be written to CDPLAYER.INI: ") + f.words);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(LastOutcome.reason), std::string::npos) << Messages()[0];
    DetachDriver();
  }
  // And when it can, saved, with no box.
  Load({"RemoteServer=old.example"});
  EXPECT_EQ(Run({"set 1005 new.example", "press 1"}), 1);
  EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Saved("RemoteServer"), "new.example");
}

TEST_F(OptionsDialogTest, WhatTheDialogSavesIsWhatTheNextLoadReads) {
  // The dialog has no control for these two keys. They must come through the save untouched and be
  // loaded again with the rest.
  Load({"LOGFILE=0", "Domain=example.org"});
  EXPECT_EQ(Run({"check 1000", "check 1002", "check 1011", "check 1012", "set 1003 $DB", "select 1004 2",
                 "set 1005 cddb.example", "set 1006 8000", "set 1008 12", "set 1014 http.example",
                 "set 1016 ~cddb/cddb.cgi/", "set 1015 proxy.example", "set 1017 3128", "set 1009 me@example.org",
                 "set 1010 smtp.example", "check 1018", "select 1019 2", "uncheck 1020", "press 1"}),
            1);
  Settings saved = DriverSettings;
  DetachDriver();
  // Fills the settings with a pattern that is no valid value. A field that loading forgot to set
  // would otherwise still hold the right value from before and pass unnoticed.
  std::memset(&DriverSettings, 0x55, sizeof DriverSettings);
  AttachDriver(&kModuleResources);
  const Settings& loaded = DriverSettings;
  // The braced list needs one common type, so the text members named here must all be arrays of
  // the same size, and the numbers in the next loop must share one type. A new setting has to be
  // added to one of the lists by hand to be covered.
  for (auto field : {&Settings::Path, &Settings::RemoteServer, &Settings::RemoteHTTPServer, &Settings::RemoteHTTPPath,
                     &Settings::RemoteProxyServer, &Settings::EmailServer, &Settings::EmailAddress, &Settings::Domain,
                     &Settings::SubmitMethod, &Settings::SubmitURL, &Settings::SubmitMode})
    EXPECT_STREQ(loaded.*field, saved.*field);
  for (auto field : {&Settings::Type, &Settings::Options, &Settings::RemotePort, &Settings::RemoteProxyPort,
                     &Settings::RemoteTimeout, &Settings::LOGFILE, &Settings::ProtocolLevel})
    EXPECT_EQ(loaded.*field, saved.*field);
  EXPECT_EQ(DriverSettings.Options, OPT_AUTO_LOCAL | OPT_STORE_LOCAL | OPT_STORE_RESULT | OPT_USE_HTTP);
  EXPECT_EQ(std::string(DriverSettings.Path), Database() + "/");
  EXPECT_EQ(DriverSettings.Type, DBTYPE_UNIX);
  // Typed as "~cddb/cddb.cgi/": a slash is put in front and one at the end is removed.
  EXPECT_STREQ(DriverSettings.RemoteHTTPPath, "/~cddb/cddb.cgi");
  EXPECT_STREQ(DriverSettings.Domain, "example.org");
  EXPECT_EQ(DriverSettings.ProtocolLevel, 6);
  EXPECT_STREQ(DriverSettings.SubmitMethod, "http");
  EXPECT_STREQ(DriverSettings.SubmitMode, "submit");
  std::string after = ReadFile(dir.ProfilePath());
  EXPECT_EQ(after.substr(0, kHostSection.size()), kHostSection);
  EXPECT_EQ(after.substr(after.size() - kOtherSection.size()), kOtherSection);
}

TEST_F(OptionsDialogTest, WithoutTerminalOrScriptNothingIsShown) {
  Load({});
  platform::SetUiBackend(platform::UiBackend::Headless);
  ::testing::internal::CaptureStderr();
  // The answer is -1 and not 0, so a caller can tell a dialog that could not be shown from one
  // that was cancelled.
  EXPECT_EQ(DBProperties(0), -1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Ui().dialogs.empty());
  EXPECT_NE(err.find("CDDB Options: no terminal and no UI script"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(dir.ProfilePath()), before);
}

// Blanks may lead, but a sign, a trailing character or a value above 32 bits makes the whole field
// 0, the same as an empty one. That is why the dialog's port rule catches "abc" and "-1" simply as
// port 0. Too large means 0, not the low 32 bits: the 99999999999 in the table above would
// otherwise be saved as 1215752191.
TEST_F(OptionsDialogTest, NumberFields) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 0},     {"888", 888},   {"  7", 7},          {"", 0},          {"abc", 0},          {"-1", 0},
      {"+1", 0},    {"12 ", 0},     {"4294967295", 4294967295u}, {"4294967296", 0}, {"007", 7},
  };
  for (auto [text, value] : cases) EXPECT_EQ(ParseUnsignedField(text), value) << text;
}

}  // namespace
}  // namespace vcddb::test
