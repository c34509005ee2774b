// Tests of the Win32 file services: the results each caller relies on, on a
// real (or Wine's) file system, in a scratch folder of their own.

#ifdef _WIN32

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "gtest/gtest.h"
#include "platform/file_services.h"
#include "tests/support/utf8_path.h"

namespace {

namespace fs = std::filesystem;
using nolt_test::PathOf;

// Gives each test an empty folder of its own, named by root_. Write, Read and EntryCount go
// through the standard library instead of the services under test, so what a service did is
// checked by a second route.
class FileServicesWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    // The process id keeps two runs at the same time apart, and the tick count tells apart tests
    // of one process. At most 34 characters come out (13 of prefix, two numbers of up to 10
    // digits, one underscore), well within the 64.
    std::snprintf(name, sizeof name, "nolt_fs_test_%lu_%lu",
                  GetCurrentProcessId(), GetTickCount());
    root_ = (fs::temp_directory_path() / name).string();
    // CreateDirectoryA fails on a name that exists, so a test cannot start among leftovers; a
    // fatal failure here keeps the test body from running.
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << root_;
  }
  void TearDown() override {
    // Read-only files would stop remove_all.
    std::error_code ec;
    // With ec, a root that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
      SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(root_, ec);
  }

  // Joins plain bytes without checking them, so name may hold subfolders, ".." or text that is
  // deliberately not UTF-8.
  std::string At(const std::string& name) const { return root_ + "\\" + name; }
  // Binary mode keeps "\r\n" and 0x1A as given. The stream closes on return, so the bytes are on
  // file and no handle is left open when a service is called next.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(PathOf(At(name)), std::ios::binary);
    out << bytes;
  }
  // A file that cannot be opened reads as an empty string, so only a comparison with non-empty
  // text proves that the file exists.
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(At(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts files and folders directly under root_, not what lies deeper. A root that cannot be
  // read counts as 0.
  size_t EntryCount() const {
    std::error_code ec;
    return static_cast<size_t>(std::distance(fs::directory_iterator(root_, ec),
                                             fs::directory_iterator()));
  }

  std::string root_;
};

TEST_F(FileServicesWindowsTest, CreateFolderTakesAnExistingNameAsExisting) {
  EXPECT_EQ(kFsOk, CreateFolder(At("INTVRen")));
  EXPECT_TRUE(fs::is_directory(At("INTVRen")));
  EXPECT_EQ(kFsAlreadyExists, CreateFolder(At("INTVRen")));
  Write("INTVDupes", "a file in the way");
  // The result says only that the name is taken: a plain file gives the same answer as a folder,
  // so a caller cannot conclude from it that a folder is there.
  EXPECT_EQ(kFsAlreadyExists, CreateFolder(At("INTVDupes")));
  EXPECT_FALSE(fs::is_directory(At("INTVDupes")));
  // Missing parents are not created along the way.
  EXPECT_EQ(kFsFailed, CreateFolder(At("missing\\INTVRen")));
}

TEST_F(FileServicesWindowsTest, MoveNeverReplacesAnExistingFile) {
  Write("a.bin", "AAAA");
  Write("b.bin", "BB");
  // The two files differ in content and length, so reading both back shows that neither was
  // replaced or lost.
  EXPECT_EQ(kFsAlreadyExists, MoveWithoutReplace(At("a.bin"), At("b.bin")));
  EXPECT_EQ("AAAA", Read("a.bin"));
  EXPECT_EQ("BB", Read("b.bin"));

  EXPECT_EQ(kFsOk, MoveWithoutReplace(At("a.bin"), At("c.bin")));
  EXPECT_EQ("AAAA", Read("c.bin"));
  EXPECT_FALSE(fs::exists(At("a.bin")));
  EXPECT_EQ(kFsFailed, MoveWithoutReplace(At("gone.bin"), At("d.bin")));
  // A missing target folder fails the move, and the source must still be there with its bytes
  // afterwards.
  EXPECT_EQ(kFsFailed, MoveWithoutReplace(At("c.bin"), At("no\\c.bin")));
  EXPECT_EQ("AAAA", Read("c.bin"));
}

TEST_F(FileServicesWindowsTest, ListFolderGivesNamesLengthsAndAttributes) {
  Write("game.bin", std::string(300, 'g'));
  Write("empty.int", "");
  Write("secret.bin", "s");
  SetFileAttributesA(At("secret.bin").c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateFolder(At("Sub"));
  CreateFolder(At("Hidden"));
  SetFileAttributesA(At("Hidden").c_str(),
                     FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

  FolderListing listing;
  ASSERT_TRUE(ListFolder(root_, listing));
  // Three files and two folders; the "." and ".." that Windows reports in a folder would make it
  // seven.
  ASSERT_EQ(5u, listing.entries.size());
  int seen = 0;
  // The order of entries is not relied on: each is looked up by name, and seen counts the matches,
  // so an unexpected name leaves it below 5.
  for (const FolderEntry& entry : listing.entries) {
    const std::string name = listing.Name(entry);
    SCOPED_TRACE(name);
    struct Expect {
      const char* name;
      uint32_t length;
      bool folder;
      bool hidden;
    } const kExpected[] = {{"game.bin", 300, false, false},
                           {"empty.int", 0, false, false},
                           {"secret.bin", 1, false, true},
                           {"Sub", 0, true, false},
                           {"Hidden", 0, true, true}};
    for (const Expect& e : kExpected) {
      if (name != e.name) continue;
      ++seen;
      // The length of a folder entry is left unchecked; the 0 given for folders in the table is
      // only a filler.
      if (!e.folder) {
        EXPECT_EQ(e.length, entry.length);
      }
      EXPECT_EQ(e.folder, entry.is_folder);
      EXPECT_EQ(e.hidden, entry.is_hidden);
    }
  }
  EXPECT_EQ(5, seen) << "dot entries must be skipped, every other one kept";

  // The same listing is used again on purpose: the five earlier entries must be gone after an
  // empty folder, and also after a call that fails.
  ASSERT_TRUE(ListFolder(At("Sub"), listing));
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_FALSE(ListFolder(At("missing"), listing));
  EXPECT_TRUE(listing.entries.empty());
}

TEST_F(FileServicesWindowsTest, FolderIdTellsFoldersApart) {
  CreateFolder(At("One"));
  CreateFolder(At("Two"));
  FolderId one, one_again, two;
  ASSERT_TRUE(GetFolderId(At("One"), one));
  // No Sub exists here. Windows resolves ".." in the text of the path before it looks at the disk,
  // so this is One spelled differently and must give an equal id.
  ASSERT_TRUE(GetFolderId(At("Sub\\..\\One"), one_again));
  ASSERT_TRUE(GetFolderId(At("Two"), two));
  EXPECT_EQ(one, one_again);
  EXPECT_NE(one, two);
  Write("file.bin", "x");
  // Only folders get an id; an existing file is refused just as a missing name is.
  EXPECT_FALSE(GetFolderId(At("file.bin"), one));
  EXPECT_FALSE(GetFolderId(At("missing"), one));
}

TEST_F(FileServicesWindowsTest, CurrentFolderAndExecutablePath) {
  std::string saved;
  // The current folder belongs to the whole process. It is saved and put back because later tests
  // share it, and because Windows will not remove a folder that is still current when TearDown
  // runs.
  ASSERT_TRUE(GetCurrentFolder(saved));
  ASSERT_TRUE(SetCurrentFolder(root_));
  std::string now;
  EXPECT_TRUE(GetCurrentFolder(now));
  // Compared as folders, not as text, since one folder can be spelled in several ways.
  EXPECT_TRUE(fs::equivalent(now, root_)) << now;
  EXPECT_NE('\\', now.back());
  EXPECT_FALSE(SetCurrentFolder(At("missing")));
  EXPECT_TRUE(SetCurrentFolder(saved));

  std::string exe;
  ASSERT_TRUE(GetExecutablePath(exe));
  EXPECT_TRUE(fs::is_regular_file(exe)) << exe;
  EXPECT_EQ("C:\\", LastResortFolder());
}

TEST_F(FileServicesWindowsTest, TextStreamsWriteCrLfAndRawReadsKeepBytes) {
  std::FILE* text = OpenStream(At("list.txt"), "w");
  ASSERT_NE(nullptr, text);
  std::fputs("one\ntwo\n", text);
  std::fclose(text);
  EXPECT_EQ("one\r\ntwo\r\n", Read("list.txt"));

  // The explicit 7 counts a, CR, LF, b, 0x1A, LF and c. A text mode read would turn CR LF into LF
  // and stop at 0x1A, returning 3 bytes.
  const std::string bytes("a\r\nb\x1a\nc", 7);
  Write("image.bin", bytes);
  int handle = OpenRawFile(At("image.bin").c_str());
  ASSERT_GE(handle, 0);
  char buffer[16];
  // More is asked for than the file holds, so the result must be the count actually read, 7 of 16.
  EXPECT_EQ(bytes.size(), ReadRawFile(handle, buffer, sizeof buffer));
  CloseRawFile(handle);
  EXPECT_EQ(bytes, std::string(buffer, bytes.size()));

  CreateFolder(At("x.bin"));
  EXPECT_EQ(-1, OpenRawFile(At("x.bin").c_str()));
  EXPECT_EQ(nullptr, OpenStream(At("x.bin"), "rb"));
  EXPECT_EQ(nullptr, OpenStream(At("x.bin"), "a"));
}

TEST_F(FileServicesWindowsTest, ReplacementSwapsInOnlyWhenCommitted) {
  Write("INTVHave.txt", "old\r\n");
  Replacement have;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", have));
  EXPECT_NE(At("INTVHave.txt"), have.temp_path);
  // Opening leaves the old content readable; it changes only at the commit.
  EXPECT_EQ("old\r\n", Read("INTVHave.txt"));
  // The mode given at opening governs the line ends: "w" stores "new\n" as "new\r\n", while "wb"
  // below stores its bytes unchanged.
  EXPECT_TRUE(CommitReplacement(have, "new\n"));
  EXPECT_EQ("new\r\n", Read("INTVHave.txt"));

  Replacement db;
  ASSERT_TRUE(OpenReplacement(At("NoltINTV.db"), "wb", db));
  EXPECT_TRUE(CommitReplacement(db, "\n\x1a"));
  EXPECT_EQ("\n\x1a", Read("NoltINTV.db"));

  EXPECT_EQ(2u, EntryCount()) << "no temporary file may stay behind";
}

TEST_F(FileServicesWindowsTest, ReplacementRefusesWhatCannotBeWritten) {
  Replacement file;
  CreateFolder(At("INTVMiss.txt"));
  EXPECT_FALSE(OpenReplacement(At("INTVMiss.txt"), "w", file));
  Write("INTVHave.txt", "kept");
  SetFileAttributesA(At("INTVHave.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  // The refusal comes at opening, before a caller has produced any content to commit.
  EXPECT_FALSE(OpenReplacement(At("INTVHave.txt"), "w", file));
  EXPECT_EQ("kept", Read("INTVHave.txt"));
  EXPECT_FALSE(OpenReplacement(At("missing\\INTVHave.txt"), "w", file));
  // Just the folder and the read-only file: a refused opening leaves no temporary either.
  EXPECT_EQ(2u, EntryCount());
}

// Names in other alphabets, and one whose letters the ANSI code page has in
// bytes of its own: each reaches the file system as the UTF-16 of the UTF-8
// text the tool holds, and comes back as that same text.
TEST_F(FileServicesWindowsTest, NamesInOtherAlphabetsReachTheFileSystemWhole) {
  const std::string folder = At("Папка");
  ASSERT_EQ(kFsOk, CreateFolder(folder));
  // The expected name is spelled in UTF-16 escapes, so this check does not depend on the
  // conversion being tested.
  EXPECT_TRUE(
      fs::is_directory(fs::path(root_) / L"\u041f\u0430\u043f\u043a\u0430"));
  std::FILE* out = OpenStream(folder + "\\ж.bin", "wb");
  ASSERT_NE(nullptr, out);
  std::fputs("image", out);
  std::fclose(out);
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder) / L"\u0436.bin"));
  EXPECT_EQ(kFsOk,
            MoveWithoutReplace(folder + "\\ж.bin", folder + "\\café.int"));
  EXPECT_TRUE(fs::is_regular_file(PathOf(folder) / L"caf\u00e9.int"));

  FolderListing listing;
  ASSERT_TRUE(ListFolder(folder, listing));
  ASSERT_EQ(1u, listing.entries.size());
  EXPECT_EQ("café.int", std::string(listing.Name(listing.entries[0])));
  EXPECT_EQ(5u, listing.entries[0].length);
  const std::string listed = folder + "\\" + listing.Name(listing.entries[0]);
  // Both files are opened before the first pass, as the list is built in full, so two handles are
  // open on one file at once.
  for (int handle :
       {OpenRawFile(listed.c_str()), OpenListedFile(listed.c_str())}) {
    ASSERT_GE(handle, 0);
    char buffer[8];
    EXPECT_EQ(5u, ReadRawFile(handle, buffer, sizeof buffer));
    CloseRawFile(handle);
    EXPECT_EQ("image", std::string(buffer, 5));
  }

  FolderId id, again;
  ASSERT_TRUE(GetFolderId(folder, id));
  ASSERT_TRUE(GetFolderId(folder + "\\..\\Папка", again));
  EXPECT_EQ(id, again);
  std::string saved, now;
  ASSERT_TRUE(GetCurrentFolder(saved));
  ASSERT_TRUE(SetCurrentFolder(folder));
  EXPECT_TRUE(GetCurrentFolder(now));
  EXPECT_TRUE(SetCurrentFolder(saved));
  EXPECT_TRUE(fs::equivalent(PathOf(now), PathOf(folder))) << now;
  // Equivalence alone would accept another spelling; this compares the last part of the path byte
  // for byte as UTF-8.
  EXPECT_EQ("\\Папка", now.substr(now.rfind('\\'))) << now;

  Replacement list;
  ASSERT_TRUE(OpenReplacement(folder + "\\список.txt", "w", list));
  EXPECT_TRUE(CommitReplacement(list, "ж\n"));
  EXPECT_EQ("ж\r\n", Read("Папка\\список.txt"));
  ASSERT_TRUE(ListFolder(folder, listing));
  EXPECT_EQ(2u, listing.entries.size()) << "no temporary file may stay behind";
}

// Text that is not UTF-8 names no file at all, rather than some other one:
// not even café.bin, whose name it would be in the ANSI code page.
TEST_F(FileServicesWindowsTest, TextThatIsNotUtf8NamesNoFile) {
  std::ofstream(fs::path(root_) / L"caf\u00e9.bin") << "x";
  // In UTF-8 the byte 0xE9 starts a three-byte sequence, and the "." after it cannot continue one,
  // so the text is malformed.
  EXPECT_EQ(-1, OpenRawFile(At("caf\xe9.bin").c_str()));
  EXPECT_EQ(nullptr, OpenStream(At("caf\xe9.bin"), "rb"));
  EXPECT_EQ(nullptr, OpenStream(At("\xff.txt"), "w"));
  EXPECT_EQ(kFsFailed, CreateFolder(At("\xff")));
  EXPECT_EQ(kFsFailed, MoveWithoutReplace(At("caf\xe9.bin"), At("a.bin")));
  EXPECT_FALSE(SetCurrentFolder(At("\xff")));
  // Only the file made above: no failed call may have created something under a substitute name.
  EXPECT_EQ(1u, EntryCount());
}

// A temporary left by a run that was killed goes with the next replacement
// of its file; one that another run is writing (open there) stays, and so do
// names that only look alike, and one named as earlier versions named
// theirs, unless those are asked for.
TEST_F(FileServicesWindowsTest, ReplacementRemovesTemporariesLeftBehind) {
  Write("INTVHave.txt", "old\r\n");
  Write(".INTVHave.txt.noltintv-tmp0a1b2c", "left by a killed run");
  // Five digits after "tmp" where the name above has six, so it must not be taken for a temporary.
  Write(".INTVHave.txt.noltintv-tmp0a1b2", "not ours");
  Write(".INTVMiss.txt.noltintv-tmp0a1b2c", "another file's");
  Write("INTVHave.txt.tmp0a1b2c", "an earlier version's, or the user's");
  Replacement busy;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", busy));
  EXPECT_NE(std::string::npos,
            busy.temp_path.find("\\.INTVHave.txt.noltintv-tmp"))
      << busy.temp_path;
  // busy is still uncommitted here, so this opening meets both an abandoned temporary and one in
  // use for the same target.
  Replacement have;
  ASSERT_TRUE(OpenReplacement(At("INTVHave.txt"), "w", have));
  EXPECT_TRUE(CommitReplacement(have, "new\n"));
  EXPECT_FALSE(fs::exists(At(".INTVHave.txt.noltintv-tmp0a1b2c")));
  EXPECT_TRUE(fs::exists(busy.temp_path));
  EXPECT_TRUE(fs::exists(At(".INTVHave.txt.noltintv-tmp0a1b2")));
  EXPECT_TRUE(fs::exists(At(".INTVMiss.txt.noltintv-tmp0a1b2c")));
  EXPECT_TRUE(fs::exists(At("INTVHave.txt.tmp0a1b2c")));
  RemoveStaleTemporaries(At("INTVHave.txt"), true);
  EXPECT_FALSE(fs::exists(At("INTVHave.txt.tmp0a1b2c")));
  // The cleanup must not have harmed the open replacement: it still commits, and the later commit
  // wins over "new".
  EXPECT_TRUE(CommitReplacement(busy, "newer\n"));
  EXPECT_EQ("newer\r\n", Read("INTVHave.txt"));
  // What stays is INTVHave.txt, the five-digit name and the temporary of INTVMiss.txt.
  EXPECT_EQ(3u, EntryCount());
}

// A file whose folder is missing cannot be replaced, for the reason every
// system gives: "No such file or directory", never "Permission denied".
TEST_F(FileServicesWindowsTest, ReplacementInAMissingFolderSaysSo) {
  for (const char* path : {"missing\\intv.lpl", "missing\\deeper\\intv.lpl"}) {
    SCOPED_TRACE(path);
    Replacement file;
    // Successful calls do not reset errno, so ENOENT left from the first path could otherwise pass
    // for the second one's result.
    errno = 0;
    EXPECT_FALSE(OpenReplacement(At(path), "wb", file));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("No such file or directory", SystemErrorText(errno));
  }
}

TEST_F(FileServicesWindowsTest, ToolFilesAreReadOnlyFromRegularFiles) {
  // NUL is a device that Windows opens like a file under this name, so a plain open would succeed
  // and read as empty.
  EXPECT_EQ(nullptr, OpenStream("NUL", "r"));
  EXPECT_EQ(nullptr, OpenStream("NUL", "rb"));
}

}  // namespace

#endif  // _WIN32
