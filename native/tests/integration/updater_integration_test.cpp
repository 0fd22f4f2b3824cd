// The real host updates a copy of itself from a loopback HTTPS release service: a test authority,
// a test signing key and the release archives are made here, with openssl, minisign and tar.
// Every refused update must leave the install tree exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/subprocess.h"

namespace fs = std::filesystem;
using hushwave::testing::Child;
using Json = nlohmann::json;

namespace {

// Limits each single read_line call, not a whole test. A time-out and the end of output both come
// back as nullopt, so collect stops in the same way for either.
constexpr auto kLineWait = std::chrono::seconds(60);

// A file that cannot be opened gives an empty string, not an exception, so a missing file shows up
// as a failed comparison in the caller.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the missing parent folders first and replaces an existing file. The temporary stream
// closes at the end of its statement, so the bytes are written out before a later shell command or
// the host reads them.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The braces make the redirection cover a whole chain of && commands; without them it would apply
// to the last command alone. Since the output is dropped, the exception carries the command text
// as the clue to what failed.
void sh(const std::string& command) {
  int status = 0;
  hushwave::testing::run({"/bin/sh", "-c", "{ " + command + "; } >/dev/null 2>&1"}, &status);
  if (status != 0) throw std::runtime_error("failed: " + command);
}

// Single quotes keep spaces and dollar signs in the path literal for sh. The path itself must not
// contain a single quote, which would end the quoting early.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Every member's path, kind, permissions and content: equal digests mean an unchanged tree.
std::string tree_digest(const fs::path& root) {
  // Directory iteration has no fixed order, so the sorted map makes digests comparable. The keys
  // are relative paths, which lets an installed tree equal release-tree although the two lie in
  // different folders.
  std::map<std::string, std::string> members;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // symlink_status looks at a link itself, so replacing a file with a link to the same content
    // changes the digest.
    auto status = fs::symlink_status(entry.path());
    std::string what = std::to_string(static_cast<int>(status.type())) + ":" +
                       std::to_string(static_cast<int>(status.permissions())) + ":";
    if (fs::is_regular_file(status)) {
      // std::hash is only stable within one run of a program, so digests are compared inside a
      // test and must not be stored as expected values.
      auto bytes = read_file(entry.path());
      what += std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
    }
    members[fs::relative(entry.path(), root).string()] = what;
  }
  std::string digest;
  for (const auto& [path, what] : members) digest += path + "=" + what + "\n";
  return digest;
}

// Names beside the tree other than the tree itself: a staging folder left behind would show here.
std::vector<std::string> siblings(const fs::path& tree) {
  std::vector<std::string> names;
  // The entries are spelled as the parent path plus a name, so `tree` must be built the same way,
  // without a trailing slash, for the comparison to leave it out.
  for (const auto& entry : fs::directory_iterator(tree.parent_path())) {
    if (entry.path() != tree) names.push_back(entry.path().filename().string());
  }
  return names;
}

// The folder, keys, archives and server are made once and shared by the tests. What keeps the
// tests apart is the case name: it selects the tree's folder, the manifest and the relaunch file,
// and all of these stay until the suite ends. A new test therefore needs a name that no other test
// uses.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Beside the built program, so the trees can hard-link it instead of copying it.
    auto pattern = (fs::path(HUSHWAVE_EXE).parent_path() / "updater-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in the buffer it is given, so the pattern has to be a
    // writable string.
    work_ = fs::path(mkdtemp(pattern.data()));
    sh("cd " + quoted(work_) +
       " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.pem"
       " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
       " && openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr"
       " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext"
       " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext"
       " -out server.pem"
       " && minisign -G -W -p release.pub -s release.key && minisign -G -W -p other.pub -s other.key");
    public_key_ = read_file(work_ / "release.pub");
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"python3", HUSHWAVE_RELEASE_SERVER, (work_ / "www").string(),
                                 (work_ / "server.pem").string(), (work_ / "server.key").string()},
        true, true);
    fs::create_directories(work_ / "www");
    // The server's first line tells its port: "PORT 43210" leaves "43210" after the five leading
    // characters. Waiting for it also ensures that no test asks for a URL before the port is
    // known.
    auto line = server_->read_line(kLineWait);
    ASSERT_TRUE(line && line->starts_with("PORT ")) << "the release server did not start";
    port_ = line->substr(5);

    // The new release: its program only writes down how it was started, so a relaunch shows.
    auto next = work_ / "release-tree";
    write_file(next / "hushwave", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$UPDATER_TEST_RELAUNCHED\"\n");
    // This is mode 0750, unlike what write_file normally leaves. The digest includes permissions,
    // so an install that lost the mode would not match release-tree.
    fs::permissions(next / "hushwave", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_file(next / ".hushwave-tree", "");
    write_file(next / "share/notes.txt", "new\n");
    // Packing "." from inside the folder puts the files at the top of the archive, with no
    // enclosing folder name.
    sh("tar -czf " + quoted(work_ / "www/release.tar.gz") + " -C " + quoted(next) + " .");
    write_file(work_ / "escape.txt", "out\n");
    // The transform stores the file as ../escape.txt, and -P stops tar from stripping that prefix.
    // The archive is later signed with the accepted key, so a refusal has to come from looking at
    // its member names.
    sh("cd " + quoted(work_) + " && tar -czPf www/hostile.tar.gz --transform 's,^,../,' escape.txt");
    sign("release.tar.gz", "release.key", "release.sig");
    sign("release.tar.gz", "other.key", "other.sig");
    sign("hostile.tar.gz", "release.key", "hostile.sig");
    auto tampered = read_file(work_ / "www/release.tar.gz");
    // One flipped bit in the middle leaves the size as it was, so a length check cannot notice the
    // change and the signature check has to.
    tampered[tampered.size() / 2] ^= 0x01;
    write_file(work_ / "www/tampered.tar.gz", tampered);
  }

  static void TearDownTestSuite() {
    // The server is killed and reaped before its folder goes. The error_code overload keeps a
    // failed removal from throwing out of the tear-down.
    server_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  // `file` is looked up under www, while `key` and `out` are relative to the work folder.
  // Signatures stay outside www because they reach the host inside the manifest. The names go into
  // the shell command unquoted, so they must be plain words.
  static void sign(const std::string& file, const std::string& key, const std::string& out) {
    sh("cd " + quoted(work_) + " && minisign -S -s " + key + " -m www/" + file + " -x " + out +
       " -t 'hushwave release'");
  }

  static std::string base64(const std::string& bytes) {
    auto path = work_ / "b64.in";
    write_file(path, bytes);
    // -w0 turns off line wrapping and the final newline, so the result fits in an environment
    // variable or a manifest field as it is.
    auto text = hushwave::testing::run({"base64", "-w0", path.string()});
    return text;
  }

  static std::string url(const std::string& host, const std::string& path) {
    return "https://" + host + ":" + port_ + "/" + path;
  }

  // An install tree of the running program's kind, under a case's own folder.
  fs::path make_tree(const std::string& name) {
    auto tree = work_ / name / "hushwave-app";
    fs::create_directories(tree);
    std::error_code linked;
    // A hard link shares its content with the built program, so an update has to put a new file in
    // place; writing into the existing one would change the built program too. Where linking
    // fails, a copy is made.
    fs::create_hard_link(HUSHWAVE_EXE, tree / "hushwave", linked);
    if (linked) fs::copy_file(HUSHWAVE_EXE, tree / "hushwave");
    write_file(tree / ".hushwave-tree", "");
    // The release has no data.txt, so this file shows whether an install replaces the whole tree
    // or merely unpacks over it.
    write_file(tree / "data.txt", "old\n");
    return tree;
  }

  // Writes the manifest to the path that start_host puts in the update URL for the same name. The
  // signature field holds the whole minisign file in base64, not a link to it, and the artifact
  // URL is taken as given so that a case can point elsewhere.
  void publish(const std::string& name, const std::string& version, const std::string& artifact_url,
               const std::string& signature_file) {
    Json manifest{
        {"version", version},
        {"notes", "Quieter crackle"},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", artifact_url}, {"signature", base64(read_file(work_ / signature_file))}}}}}};
    write_file(work_ / "www" / name / "latest.json", manifest.dump());
  }

  struct Run {
    std::vector<Json> replies;
    std::vector<Json> events;
    int status = -1;
  };

  // `hushwave invoke` started from `tree`, reading commands from its standard input.
  std::unique_ptr<Child> start_host(const fs::path& tree, const std::string& name) {
    // env sets these variables for the child alone, so cases do not affect one another through the
    // test's own environment. The relaunched script takes its output path from the same set.
    return std::make_unique<Child>(
        std::vector<std::string>{"env", "HUSHWAVE_UPDATE_URL=" + url("localhost", name + "/latest.json"),
                                 "HUSHWAVE_UPDATE_PUBKEY=" + base64(public_key_),
                                 "HUSHWAVE_TEST_CA_FILE=" + (work_ / "ca.pem").string(),
                                 "UPDATER_TEST_RELAUNCHED=" + (work_ / (name + ".relaunched")).string(),
                                 (tree / "hushwave").string(), "invoke"},
        true, true);
  }

  // Reads what the host prints up to and with the next reply (all of it without `one_reply`).
  static void collect(Child& host, Run& run, bool one_reply) {
    while (auto line = host.read_line(kLineWait)) {
      // With exceptions off, a line that is not JSON becomes a discarded value and lands among the
      // events, where the progress checks can fail on it. An object with "cmd" is a reply;
      // everything else counts as an event.
      auto json = Json::parse(*line, nullptr, false);
      if (json.is_object() && json.contains("cmd")) {
        run.replies.push_back(json);
        if (one_reply) return;
      } else {
        run.events.push_back(json);
      }
    }
  }

  // Feeds the commands to `hushwave invoke` started from `tree`, and collects what it prints.
  Run run_host(const fs::path& tree, const std::string& name, const std::vector<std::string>& commands) {
    auto host = start_host(tree, name);
    for (const auto& command : commands) host->write(command + "\n");
    // Closing the input marks the end of the commands. The output is then read to its end before
    // wait, so the child cannot be stuck on a full pipe while the test waits for it to exit.
    host->close_input();
    Run run;
    collect(*host, run, false);
    run.status = host->wait();
    return run;
  }

  // Started, then chunks adding up to the archive's size, then Finished.
  static void expect_download_progress(const std::vector<Json>& events) {
    auto size = fs::file_size(work_ / "www/release.tar.gz");
    // Three is the least possible: Started, one chunk and Finished. Stopping here also protects
    // front and back from an empty list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    std::size_t received = 0;
    // Skips the first and last events; with five events it adds up indexes 1 to 3. Writing i + 1 <
    // size avoids subtracting from an unsigned count.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) received += events[i]["data"]["chunkLength"].get<std::size_t>();
    EXPECT_EQ(received, size);
  }

  static inline fs::path work_;
  static inline std::string public_key_;
  static inline std::string port_;
  static inline std::unique_ptr<Child> server_;
};

const std::string kCheck = R"({"cmd": "plugin:updater|check", "args": {}})";
// Downloads and installs in one command; kDownload and kInstallDownloaded below do the same in two
// steps.
const std::string kInstall = R"({"cmd": "plugin:updater|download_and_install", "args": {"onEvent": "$channel"}})";
const std::string kRestart = R"({"cmd": "plugin:process|restart", "args": {}})";
const std::string kDownload = R"({"cmd": "plugin:updater|download", "args": {"onEvent": "$channel"}})";
const std::string kInstallDownloaded = R"({"cmd": "plugin:updater|install", "args": {}})";

TEST_F(UpdaterTest, ValidUpdateInstallsWithProgressAndRelaunchesTheNewProgram) {
  auto tree = make_tree("valid");
  publish("valid", "9.0.0", url("localhost", "release.tar.gz"), "release.sig");
  auto run = run_host(tree, "valid", {kCheck, kInstall, kRestart});

  ASSERT_EQ(run.replies.size(), 3u) << run.status;
  EXPECT_EQ(run.replies[0]["value"]["version"], "9.0.0") << run.replies[0];
  EXPECT_EQ(run.replies[0]["value"]["body"], "Quieter crackle");
  ASSERT_EQ(run.replies[1]["ok"], true) << run.replies[1];
  expect_download_progress(run.events);

  // The tree is now the release's, whole; the old one and the staging folder are gone.
  EXPECT_EQ(tree_digest(tree), tree_digest(work_ / "release-tree"));
  EXPECT_TRUE(siblings(tree).empty());
  // The relaunch started the new program, with the same arguments.
  EXPECT_EQ(run.status, 0);
  // The script prints one argument per line, so the single argument gives "invoke\n". Without a
  // relaunch the file is missing, reads as empty and fails here.
  EXPECT_EQ(read_file(work_ / "valid.relaunched"), "invoke\n");
}

TEST_F(UpdaterTest, RefusedUpdatesLeaveTheTreeAsItWas) {
  struct Case {
    const char* name;
    const char* version;
    std::string artifact;
    const char* signature;
    const char* error;
  };
  // Apart from the name, each row but the last changes one field of an update that would be
  // accepted, so the expected text points to one cause. The last row changes both archive and
  // signature, because its signature must be valid for the refusal to come from the archive's
  // content.
  const Case cases[] = {
      {"wrong-key", "9.0.0", url("localhost", "release.tar.gz"), "other.sig", "signed with another key"},
      {"altered-artifact", "9.0.0", url("localhost", "tampered.tar.gz"), "release.sig", "does not match the download"},
      {"altered-signature", "9.0.0", url("localhost", "release.tar.gz"), "altered.sig", "does not match the download"},
      {"cut-short", "9.0.0", url("localhost", "truncated/release.tar.gz"), "release.sig", "was cut short"},
      {"lower-version", "0.4.0", url("localhost", "release.tar.gz"), "release.sig", "not newer than 0.5.0"},
      {"same-version", "0.5.0", url("localhost", "release.tar.gz"), "release.sig", "not newer than 0.5.0"},
      {"other-host", "9.0.0", url("127.0.0.1", "release.tar.gz"), "release.sig", "not on the update service's host"},
      {"hostile-archive", "9.0.0", url("localhost", "hostile.tar.gz"), "hostile.sig", "climbs out with \"..\""},
  };
  // One byte of the signature itself flipped.
  auto signature = read_file(work_ / "release.sig");
  // The first line of a minisign file is a comment and the second is the base64 signature.
  // Character 30 lies past the algorithm and key id, which take the first ten bytes, so the key
  // still matches and only the signature is wrong. Choosing between A and B guarantees a real
  // change.
  auto second_line = signature.find('\n') + 1;
  signature[second_line + 30] = signature[second_line + 30] == 'A' ? 'B' : 'A';
  write_file(work_ / "altered.sig", signature);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = make_tree(c.name);
    auto before = tree_digest(tree);
    publish(c.name, c.version, c.artifact, c.signature);
    auto run = run_host(tree, c.name, {kInstall});
    ASSERT_EQ(run.replies.size(), 1u);
    EXPECT_EQ(run.replies[0]["ok"], false);
    // A reply without an error field gives an empty string here, so the check below fails with a
    // message instead of throwing.
    auto error = run.replies[0].value("error", std::string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(tree_digest(tree), before);
    EXPECT_TRUE(siblings(tree).empty());
    // An archive member ../escape.txt unpacked in a folder beside the tree would land at this
    // path.
    EXPECT_FALSE(fs::exists(work_ / c.name / "escape.txt"));
  }
}

TEST_F(UpdaterTest, DownloadLeavesTheTreeAloneAndALaterInstallSwapsAndRelaunches) {
  auto tree = make_tree("download-then-install");
  const auto before = tree_digest(tree);
  publish("download-then-install", "9.0.0", url("localhost", "release.tar.gz"), "release.sig");
  auto host = start_host(tree, "download-then-install");
  Run run;

  host->write(kDownload + "\n");
  // The input is still open, so the host may go on running; returning after one reply lets the
  // test inspect the tree between download and install.
  collect(*host, run, true);
  ASSERT_EQ(run.replies.size(), 1u);
  ASSERT_EQ(run.replies[0]["ok"], true) << run.replies[0];
  expect_download_progress(run.events);
  EXPECT_EQ(tree_digest(tree), before);
  EXPECT_TRUE(siblings(tree).empty());

  host->write(kInstallDownloaded + "\n" + kRestart + "\n");
  host->close_input();
  collect(*host, run, false);
  // `run` is carried over from the first half, so the count is the download reply plus the two for
  // install and restart.
  ASSERT_EQ(run.replies.size(), 3u) << run.replies.back();
  ASSERT_EQ(run.replies[1]["ok"], true) << run.replies[1];
  EXPECT_EQ(tree_digest(tree), tree_digest(work_ / "release-tree"));
  EXPECT_TRUE(siblings(tree).empty());
  EXPECT_EQ(host->wait(), 0);
  EXPECT_EQ(read_file(work_ / "download-then-install.relaunched"), "invoke\n");
}

TEST_F(UpdaterTest, InstallWithoutADownloadedUpdateIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> commands;
  };
  // The second case shows that a refused download leaves nothing behind that a later install would
  // accept.
  const Case cases[] = {
      {"nothing-downloaded", {kInstallDownloaded}},
      {"download-refused", {kDownload, kInstallDownloaded}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = make_tree(c.name);
    auto before = tree_digest(tree);
    // Signed with another key: the download of the second case is refused.
    publish(c.name, "9.0.0", url("localhost", "release.tar.gz"), "other.sig");
    auto run = run_host(tree, c.name, c.commands);
    // As many replies as commands means that the host went on after the refused download, so the
    // last reply belongs to the install.
    ASSERT_EQ(run.replies.size(), c.commands.size());
    EXPECT_EQ(run.replies.back()["ok"], false);
    EXPECT_EQ(run.replies.back().value("error", std::string()), "No update has been downloaded to install");
    EXPECT_EQ(tree_digest(tree), before);
    EXPECT_TRUE(siblings(tree).empty());
  }
}

TEST_F(UpdaterTest, CheckOffersOnlyANewerVersion) {
  auto tree = make_tree("check");
  publish("check", "0.5.0", url("localhost", "release.tar.gz"), "release.sig");
  auto run = run_host(tree, "check", {kCheck});
  ASSERT_EQ(run.replies.size(), 1u);
  EXPECT_EQ(run.replies[0]["ok"], true) << run.replies[0];
  // Having nothing newer is a successful check with a null value, whereas download_and_install
  // reports the same version as an error.
  EXPECT_TRUE(run.replies[0]["value"].is_null()) << run.replies[0];
}

}  // namespace
