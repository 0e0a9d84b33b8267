// No copy of a secret may stay in memory that was given back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "tests/fwpack/keys/freed_memory.h"
#include "tests/fwpack/keys/keys_fixture.h"
#include "tools/fwpack/error.h"
#include "tools/fwpack/files.h"
#include "tools/fwpack/keys/key_files.h"
#include "tools/fwpack/keys/passphrase.h"
#include "tools/fwpack/keys/pkcs11_uri.h"
#include "tools/fwpack/pem_files.h"
#include "tools/fwpack/secret_bytes.h"

using fwpack::SecretBytes;
using fwpack::TextOf;
using packtest::FreedMemory;
using packtest::Pki;
using packtest::ReadText;

namespace {

// A line in the middle of a PEM text.
std::string LineOf(const std::string& pem) {
  const std::size_t begin = pem.find('\n', pem.size() / 2) + 1;
  return pem.substr(begin, pem.find('\n', begin) - begin);
}

class Wiped : public packtest::KeysTest {
 protected:
  // Runs `work` and expects that it leaves nothing of `secret`.
  static void ExpectNothingLeftOf(const std::string& secret, const std::function<void()>& work) {
    const FreedMemory freed(secret);
    work();
    EXPECT_EQ(freed.with_text(), 0U);
    EXPECT_GT(freed.searched(), 0U);
  }
  const std::string key_ = ReadText(Pki("signer.key"));
  const std::string key_line_ = LineOf(key_);
};

TEST_F(Wiped, IsNotWhatAnOrdinaryTextLeaves) {
  const FreedMemory freed(key_line_);
  { const std::string copy = key_; }
  EXPECT_EQ(freed.with_text(), 1U) << "the other tests would see nothing";
}

TEST_F(Wiped, IsWhatSecretBytesLeaveWhileTheyGrow) {
  ExpectNothingLeftOf(key_line_, [this] {
    SecretBytes copy;
    for (const char byte : key_) copy.push_back(byte);
    ASSERT_EQ(TextOf(copy), key_);
  });
}

TEST_F(Wiped, IsAFileThatIsReadAsASecretOrIsTooLong) {
  const std::string file = File("long", std::string(20000, 'x') + key_ + std::string(20000, 'x'));
  ExpectNothingLeftOf(key_line_, [&file] {
    EXPECT_EQ(fwpack::ReadSecretFile(file).size(), std::filesystem::file_size(file));
    EXPECT_THROW((void)fwpack::ReadSecretFile(file, 30000), fwpack::Error);
  });
}

TEST_F(Wiped, IsAKeyInPemWithItsCertificate) {
  const std::string file = File("both.pem", key_ + ReadText(Pki("signer.pem")));
  ExpectNothingLeftOf(key_line_, [&file] {
    const fwpack::Identity identity = fwpack::LoadKeyFile(file, {});
    EXPECT_NE(identity.key, nullptr);
    EXPECT_NE(identity.cert, nullptr);
  });
}

TEST_F(Wiped, IsAKeyThatIsDamagedOrNoneAtAll) {
  const std::string damaged = File("damaged.pem", "-----BEGIN PRIVATE KEY-----\n" + key_line_ + "\n");
  const std::string other = File("other", "no key: " + key_line_);
  ExpectNothingLeftOf(key_line_, [&] {
    EXPECT_THROW((void)fwpack::LoadKeyFile(damaged, {}), fwpack::Error);
    EXPECT_THROW((void)fwpack::LoadKeyFile(other, {}), fwpack::Error);
  });
}

TEST_F(Wiped, IsAKeyThatMayHaveNoPassphrase) {
  ExpectNothingLeftOf(key_line_, [] { EXPECT_NE(fwpack::LoadKey(Pki("signer.key")), nullptr); });
}

TEST_F(Wiped, IsAKeyBesideACertificateThatIsWanted) {
  const std::string file = File("both.pem", key_ + ReadText(Pki("signer.pem")));
  ExpectNothingLeftOf(key_line_, [&file] { EXPECT_EQ(fwpack::LoadCerts(file).size(), 1U); });
}

TEST_F(Wiped, IsAKeyThatIsWritten) {
  const fwpack::KeyPtr key = fwpack::LoadKey(Pki("signer.key"));
  ExpectNothingLeftOf(key_line_, [&] { EXPECT_EQ(TextOf(fwpack::KeyToPem(key.get())), key_); });
}

TEST_F(Wiped, IsAPinOfAUri) {
  const std::string pin = "a PIN that is longer than a small text";
  std::string encoded;
  for (const char letter : pin) encoded += letter == ' ' ? "%20" : std::string(1, letter);
  const std::string uri = "pkcs11:token=t;object=o?pin-value=" + encoded;
  const std::string amiss = uri + "%";
  ExpectNothingLeftOf(pin, [&] {
    EXPECT_EQ(TextOf(*fwpack::ParsePkcs11Uri(uri).pin), pin);
    EXPECT_THROW((void)fwpack::ParsePkcs11Uri(amiss), fwpack::Error);
  });
}

TEST_F(Wiped, IsAPassphraseWhereverItComesFrom) {
  const std::string passphrase = "a passphrase that is longer than a small text";
  const std::string file = File("passphrase", passphrase + "\n");
  ASSERT_EQ(setenv("FWPACK_TEST_WIPED", passphrase.c_str(), 1), 0);
  ExpectNothingLeftOf(passphrase, [&] {
    for (const fwpack::PassphraseSource& source :
         {fwpack::PassphraseSource{.file = file},
          fwpack::PassphraseSource{.variable = "FWPACK_TEST_WIPED"}}) {
      const auto reader = std::make_unique<fwpack::PassphraseReader>(source, "the.key");
      EXPECT_EQ(reader->Get().text(), passphrase);
    }
  });
  ASSERT_EQ(unsetenv("FWPACK_TEST_WIPED"), 0);
}

}  // namespace
