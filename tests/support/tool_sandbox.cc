/*
 * Builds a private folder tree around a copy of an executable, runs the copy there and reads back
 * what it left. Paths relative to the root go through Path() and are held as strings, becoming
 * filesystem paths only at the call that needs them. The setters merely store state that the next
 * Run reads. Trouble is recorded as a test failure instead of thrown, so a test goes on after it.
 * MissingContents stands apart and compares two maps taken with Tree before and after a run.
 */
#include "tests/support/tool_sandbox.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "gtest/gtest.h"
#include "tests/support/forge.h"
#include "tests/support/tool_sandbox_process.h"
#include "tests/support/utf8_path.h"

namespace nolt_test {
namespace {

namespace fs = std::filesystem;

// Makes `dir` and everything below it writable and searchable by us, so
// remove_all can empty it. A folder must be opened up before it is listed,
// which is why this walks by hand instead of with a recursive iterator.
void OpenUpTree(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  // Constructing the iterator overwrites ec, so a failed permission change does not end the walk
  // by itself; a failed listing does.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_ec;
    // Looks at the link itself, so a link to a folder is not entered and nothing outside the tree
    // has its permissions changed.
    if (it->symlink_status(kind_ec).type() == fs::file_type::directory)
      OpenUpTree(it->path());
  }
}

std::string Describe(std::string_view content) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc32Of(content));
  std::ostringstream out;
  out << content.size() << " bytes, CRC-32 " << crc;
  return out.str();
}

}  // namespace

ToolSandbox::ToolSandbox(const std::string& executable_path) {
  root_ = internal::MakeScratchFolder();
  if (root_.empty()) {
    ADD_FAILURE() << "could not make a scratch folder";
    return;
  }
  // MakeDir resolves names against root_, so root_ has to be set by now.
  for (const char* sub : {"prog", "work", "home"}) MakeDir(sub);

  std::error_code ec;
  const fs::path copy = PathOf(Prog()) / PathOf(executable_path).filename();
  fs::copy_file(PathOf(executable_path), copy, ec);
  if (ec) {
    ADD_FAILURE() << "could not copy " << executable_path << " to " << copy
                  << ": " << ec.message();
    return;
  }
  fs::permissions(copy, static_cast<fs::perms>(0755), fs::perm_options::replace,
                  ec);
  if (ec) ADD_FAILURE() << "could not chmod " << copy << ": " << ec.message();
  // Set last: the early returns above leave it empty, which is how Run knows there is nothing to
  // start.
  executable_ = Utf8Of(copy);
}

ToolSandbox::~ToolSandbox() {
  if (root_.empty()) return;
  OpenUpTree(PathOf(root_));
  std::error_code ec;
  fs::remove_all(PathOf(root_), ec);
  if (ec) ADD_FAILURE() << "could not remove " << root_ << ": " << ec.message();
}

std::string ToolSandbox::Root() const { return root_; }
std::string ToolSandbox::Prog() const { return Path("prog"); }
std::string ToolSandbox::Work() const { return Path("work"); }
std::string ToolSandbox::Home() const { return Path("home"); }

std::string ToolSandbox::State() const { return Path(kSandboxStateRel); }

std::string ToolSandbox::Path(const std::string& rel) const {
  // Joining an empty path would add a trailing separator, giving "/tmp/x/" for "/tmp/x". An
  // absolute `rel` would replace the root in the join below, so it must be relative.
  if (rel.empty()) return root_;
  return Utf8Of((PathOf(root_) / PathOf(rel)).make_preferred());
}

void ToolSandbox::WriteFile(const std::string& rel, std::string_view bytes) {
  const fs::path path = PathOf(Path(rel));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    ADD_FAILURE() << "could not make the folder for " << rel << ": "
                  << ec.message();
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails only at that
  // point.
  out.close();
  if (!out) ADD_FAILURE() << "could not write " << rel;
}

void ToolSandbox::MakeDir(const std::string& rel) {
  std::error_code ec;
  fs::create_directories(PathOf(Path(rel)), ec);
  if (ec) ADD_FAILURE() << "could not make " << rel << ": " << ec.message();
}

std::string ToolSandbox::ReadFile(const std::string& rel) const {
  std::ifstream in(PathOf(Path(rel)), std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool ToolSandbox::Exists(const std::string& rel) const {
  std::error_code ec;
  // Does not follow links, so a dangling link counts as existing. A lookup that fails for a reason
  // other than absence gives a different type, and the ec test turns that into false too.
  return fs::symlink_status(PathOf(Path(rel)), ec).type() !=
             fs::file_type::not_found &&
         !ec;
}

std::map<std::string, std::string> ToolSandbox::Tree(
    const std::string& rel) const {
  std::map<std::string, std::string> tree;
  const fs::path base = PathOf(Path(rel));
  std::error_code ec;
  // A folder the run did not create lists as empty; the caller's comparison
  // shows that better than a failure here would.
  if (!fs::is_directory(base, ec)) return tree;
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_ec;
    const fs::file_type type = it->symlink_status(kind_ec).type();
    // Keys are relative to `base`: for "work", the file work/sub/a.bin becomes "sub/a.bin" and its
    // folder "sub/".
    const fs::path key = it->path().lexically_relative(base);
    const std::u8string generic = key.generic_u8string();
    const std::string name(generic.begin(), generic.end());
    if (type == fs::file_type::directory) {
      tree[name + "/"] = "";
    } else if (type == fs::file_type::regular) {
      // ReadFile wants a path relative to the root, so `rel` is put back in front of the key.
      tree[name] = ReadFile(Utf8Of(PathOf(rel) / key));
    }
  }
  // The map then holds only what was listed before the error.
  if (ec) ADD_FAILURE() << "could not list " << base << ": " << ec.message();
  return tree;
}

RunResult ToolSandbox::Run(const std::vector<std::string>& args,
                           std::optional<std::string> stdin_text,
                           const std::string& cwd_rel) {
  if (executable_.empty()) {
    ADD_FAILURE() << "sandbox has no executable to run";
    return RunResult{};
  }
  internal::ProcessRequest request;
  request.program = executable_;
  request.args = args;
  request.cwd = Path(cwd_rel);
  request.env = internal::CurrentEnvironment();
  request.env["HOME"] = Home();
  request.env.erase("XDG_STATE_HOME");
  // Changing folder does not update PWD, so the inherited value would still name the test
  // process's folder.
  request.env["PWD"] = request.cwd;
  // Applied last, so a test's own changes win over the sandbox's HOME, PWD and XDG_STATE_HOME
  // handling.
  for (const auto& [name, value] : env_changes_) {
    if (value) {
      request.env[name] = *value;
    } else {
      request.env.erase(name);
    }
  }
  request.stdin_text = std::move(stdin_text);
  request.timeout = timeout_;

  internal::ProcessOutcome outcome = internal::RunProcess(request);
  // A plain nonzero exit leaves `trouble` empty and is the test's to judge. Allowing signal deaths
  // excuses only those: a timeout or a failed start leaves `signaled` false and is still recorded.
  if (!outcome.trouble.empty() &&
      !(outcome.signaled && signal_death_allowed_)) {
    std::string command = executable_;
    for (const std::string& arg : args) command += " " + arg;
    ADD_FAILURE() << outcome.trouble << "\n  command: " << command
                  << "\n  folder: " << request.cwd
                  << "\n  stderr so far: " << outcome.result.err;
  }
  // A member is not moved implicitly on return; without the move the captured output would be
  // copied.
  return std::move(outcome.result);
}

void ToolSandbox::SetEnv(const std::string& name,
                         std::optional<std::string> value) {
  // std::nullopt is stored as a standing order to remove the variable; it does not cancel an
  // earlier change.
  env_changes_[name] = std::move(value);
}

void ToolSandbox::SetTimeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
}

void ToolSandbox::SetSignalDeathAllowed(bool allowed) {
  signal_death_allowed_ = allowed;
}

// Counts copies by content, so renames and moves do not matter. With a="X", b="X", c="Y" before
// and d="X", e="Y" after, X has 2 before and 1 after and yields one line naming "a, b"; Y is 1 and
// 1 and yields none.
std::string MissingContents(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  auto is_file = [](const std::string& key) {
    // Tree marks folders with a trailing '/'. The empty test comes first because back() needs a
    // nonempty string.
    return key.empty() || key.back() != '/';
  };
  // Content -> (count before, count after); views point into the maps.
  std::map<std::string_view, std::pair<int, int>> counts;
  for (const auto& [key, content] : before)
    if (is_file(key)) ++counts[content].first;
  for (const auto& [key, content] : after) {
    if (!is_file(key)) continue;
    auto it = counts.find(content);
    // Content that is new in `after` has no entry and is ignored.
    if (it != counts.end()) ++it->second.second;
  }

  std::string report;
  for (const auto& [content, count] : counts) {
    // Extra copies are no loss; only a drop in the count is reported.
    if (count.second >= count.first) continue;
    std::string holders;
    for (const auto& [key, file_content] : before) {
      if (!is_file(key) || file_content != content) continue;
      holders += (holders.empty() ? "" : ", ") + key;
    }
    report += "lost content of " + holders + " (" + Describe(content) +
              "): " + std::to_string(count.first) + " before, " +
              std::to_string(count.second) + " after\n";
  }
  return report;
}

}  // namespace nolt_test
