#include "tools/fwpack/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fwpack/fwpack_fixture.h"

using namespace fwpack;
using packtest::ErrorOf;
using packtest::NamesIn;
using packtest::ReadText;

TEST(OutputFile, AppearsWhenItIsCommitted) {
  const ScratchDir dir;
  OutputFile file(dir / "out");
  file.Write("one");
  file.Write("two");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  file.Commit();
  EXPECT_EQ(ReadText(dir / "out"), "onetwo");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out"}));
}

TEST(OutputFile, CanBeReadBeforeItIsCommitted) {
  const ScratchDir dir;
  OutputFile file(dir / "out");
  file.Write("all so far");
  EXPECT_EQ(ReadText(file.temporary()), "all so far");
}

TEST(OutputFile, LeavesWhatStoodThereWhenItIsGivenUp) {
  const ScratchDir dir;
  packtest::WriteText(dir / "out", "old");
  {
    OutputFile file(dir / "out");
    file.Write("new");
  }
  EXPECT_EQ(ReadText(dir / "out"), "old");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out"}));
}

TEST(OutputFile, NeverTakesThePlaceOfAPrivateKey) {
  const ScratchDir dir;
  const std::string key = ReadText(packtest::Pki("signer.key"));
  for (const std::string& text : {key, ReadText(packtest::Pki("signer.pem")) + key}) {
    packtest::WriteText(dir / "key", text);
    EXPECT_NE(ErrorOf([&dir] { WriteFile(dir / "key", "new"); }).find("key: holds a private key"),
              std::string::npos);
    EXPECT_EQ(ReadText(dir / "key"), text);
  }
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"key"}));
}

TEST(OutputFile, TakesThePlaceOfAPackageOfAProgramThatReadsKeys) {
  const ScratchDir dir;
  packtest::WriteText(dir / "package", std::string("-----BEGIN RSA PRIVATE KEY-----\0", 32));
  WriteFile(dir / "package", "new");
  EXPECT_EQ(ReadText(dir / "package"), "new");
}

TEST(OutputFile, IsReadByThoseWhoCouldReadTheOneThatItReplaces) {
  const ScratchDir dir;
  const auto mode_of = [](const std::string& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0);
    return status.st_mode & 07777U;
  };
  packtest::WriteText(dir / "private", "old");
  ASSERT_EQ(chmod((dir / "private").c_str(), 0600), 0);
  WriteFile(dir / "private", "new");
  EXPECT_EQ(mode_of(dir / "private"), 0600U);
  const mode_t mask = umask(027);
  WriteFile(dir / "fresh", "new");
  (void)umask(mask);
  EXPECT_EQ(mode_of(dir / "fresh"), 0640U);
}

class OutputFileBehindLinks : public testing::Test {
 protected:
  OutputFileBehindLinks() {
    for (const char* name : {"links", "files"}) std::filesystem::create_directory(dir_ / name);
    std::filesystem::create_symlink("second", First());
    std::filesystem::create_symlink("../files/out", dir_ / "links/second");
  }
  [[nodiscard]] std::string First() const { return dir_ / "links/first"; }
  [[nodiscard]] std::string Target() const { return dir_ / "files/out"; }
  void ExpectLinksAndNothingElse() const {
    EXPECT_EQ(std::filesystem::read_symlink(First()), "second");
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "links/second"), "../files/out");
    EXPECT_EQ(NamesIn(dir_ / "links"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(NamesIn(dir_ / "files"), (std::vector<std::string>{"out"}));
  }
  ScratchDir dir_;
};

TEST_F(OutputFileBehindLinks, ReplacesTheTargetAndNoLink) {
  packtest::WriteText(Target(), "old");
  ASSERT_EQ(chmod(Target().c_str(), 0600), 0);
  std::filesystem::create_hard_link(Target(), dir_ / "before");
  WriteFile(First(), "new");
  EXPECT_EQ(ReadText(Target()), "new");
  EXPECT_EQ(std::filesystem::status(Target()).permissions(), std::filesystem::perms{0600});
  EXPECT_EQ(ReadText(dir_ / "before"), "old") << "replaced as a whole, not written into";
  ExpectLinksAndNothingElse();
}

TEST_F(OutputFileBehindLinks, MakesATargetThatIsNotThere) {
  WriteFile(First(), "new");
  EXPECT_EQ(ReadText(Target()), "new");
  ExpectLinksAndNothingElse();
}

TEST_F(OutputFileBehindLinks, FollowsLinksToAnotherPlaceInTheFileSystem) {
  const ScratchDir elsewhere;
  std::filesystem::create_symlink(elsewhere / "out", Target());
  WriteFile(First(), "new");
  EXPECT_EQ(ReadText(elsewhere / "out"), "new");
  ExpectLinksAndNothingElse();
}

TEST_F(OutputFileBehindLinks, IsRefusedWhereTheyRunInACircle) {
  std::filesystem::create_symlink(First(), Target());
  EXPECT_NE(ErrorOf([this] { WriteFile(First(), "new"); }).find("the link cannot be followed"),
            std::string::npos);
  ExpectLinksAndNothingElse();
}

TEST_F(OutputFileBehindLinks, IsRefusedInPlaceOfADirectory) {
  std::filesystem::create_directory(Target());
  EXPECT_NE(ErrorOf([this] { WriteFile(First(), "new"); }).find("no regular file"), std::string::npos);
  ExpectLinksAndNothingElse();
}

TEST(OutputFile, IsRefusedInPlaceOfADirectoryOrADevice) {
  const ScratchDir dir;
  EXPECT_NE(ErrorOf([&dir] { const OutputFile file(dir.path()); }).find("no regular file"),
            std::string::npos);
  EXPECT_NE(ErrorOf([] { const OutputFile file("/dev/null"); }).find("no regular file"), std::string::npos);
}

TEST(OutputFile, IsRefusedInADirectoryThatDoesNotExist) {
  const ScratchDir dir;
  EXPECT_NE(ErrorOf([&dir] { const OutputFile file(dir / "none/out"); }).find("none/out: cannot be created"),
            std::string::npos);
}

TEST(OutputDirectory, KeepsSecretsToTheirOwner) {
  const ScratchDir dir;
  OutputDirectory out(dir / "pki");
  out.Add("cert", "public");
  out.AddSecret("key", "secret");
  out.Commit();
  struct stat status {};
  ASSERT_EQ(stat((dir / "pki/key").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777U, 0600U);
  EXPECT_EQ(ReadText(dir / "pki/key"), "secret");
  EXPECT_EQ(ReadText(dir / "pki/cert"), "public");
}

TEST(OutputDirectory, TakesThePlaceOfAnEmptyOne) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "pki");
  OutputDirectory out(dir / "pki/");
  out.Add("a", "1");
  out.Commit();
  EXPECT_EQ(NamesIn(dir / "pki"), (std::vector<std::string>{"a"}));
}

TEST(OutputDirectory, NeverTakesThePlaceOfAFullOneOrAFile) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "full");
  packtest::WriteText(dir / "full/keep", "me");
  packtest::WriteText(dir / "file", "me");
  for (const char* name : {"full", "full/", "file"}) {
    EXPECT_NE(ErrorOf([&] { const OutputDirectory out(dir / name); }).find("will not be overwritten"),
              std::string::npos);
  }
  EXPECT_EQ(ReadText(dir / "full/keep"), "me");
}

TEST(OutputDirectory, DisappearsWhenItIsGivenUp) {
  const ScratchDir dir;
  {
    OutputDirectory out(dir / "pki");
    out.AddSecret("key", "secret");
  }
  EXPECT_TRUE(NamesIn(dir.path()).empty());
}

TEST(ReadSmallFile, TakesNoMoreThanItsLimit) {
  const ScratchDir dir;
  packtest::WriteText(dir / "f", std::string(5000, 'x'));
  EXPECT_EQ(ReadSmallFile(dir / "f", 5000).size(), 5000U);
  EXPECT_NE(ErrorOf([&dir] { (void)ReadSmallFile(dir / "f", 4999); }).find("longer than 4999 bytes"),
            std::string::npos);
}

TEST(ReadSmallFile, NamesTheFileThatCannotBeRead) {
  const ScratchDir dir;
  EXPECT_NE(ErrorOf([&dir] { (void)ReadSmallFile(dir / "none"); }).find("none: cannot be opened"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&dir] { (void)ReadSmallFile(dir.path()); }).find("cannot be read"), std::string::npos);
}
