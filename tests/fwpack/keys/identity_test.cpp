#include "tools/fwpack/keys/identity.h"

#include <gmock/gmock.h>
#include <openssl/err.h>

#include "tests/fwpack/keys/keys_fixture.h"
#include "tools/fwpack/pem_files.h"

using fwpack::Identity;
using fwpack::LoadIdentity;
using packtest::kPassphrase;
using packtest::LoadError;
using packtest::Pki;
using packtest::ReadText;
using packtest::SignsAs;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace {

class LoadIdentityFrom : public packtest::KeysTest {};

}  // namespace

TEST_F(LoadIdentityFrom, AnUnencryptedKeyAsksForNoPassphrase) {
  const Identity identity = LoadIdentity({Pki("signer.key"), Pki("signer.pem"), {}});
  EXPECT_TRUE(SignsAs(identity, Pki("signer.pem")));
  EXPECT_TRUE(identity.chain.empty());
}

TEST_F(LoadIdentityFrom, AnEncryptedKeyTakesThePassphrase) {
  EXPECT_TRUE(SignsAs(LoadIdentity(Source(EncryptedKey(), Pki("signer.pem"))), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, AnEncryptedKeyOfTheOlderFormTakesThePassphrase) {
  const std::string key = TraditionalKey();
  ASSERT_THAT(ReadText(key), HasSubstr("Proc-Type: 4,ENCRYPTED"));
  EXPECT_TRUE(SignsAs(LoadIdentity(Source(key, Pki("signer.pem"))), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, OnePemFileWithKeyAndCertificates) {
  const std::string all = File(
      "all.pem", ReadText(Pki("issuing-ca.pem")) + ReadText(EncryptedKey()) + ReadText(Pki("signer.pem")));
  const Identity identity = LoadIdentity(Source(all, ""));
  EXPECT_TRUE(SignsAs(identity, Pki("signer.pem")));
  EXPECT_EQ(identity.chain.size(), 1U);
}

TEST_F(LoadIdentityFrom, Pkcs12GivesItsCertificateAndChain) {
  const std::string file =
      Pkcs12({"-certfile", Pki("issuing-ca.pem"), "-passout", std::string("pass:") + kPassphrase});
  const Identity identity = LoadIdentity(Source(file, ""));
  EXPECT_TRUE(SignsAs(identity, Pki("signer.pem")));
  ASSERT_EQ(identity.chain.size(), 1U);
  EXPECT_EQ(X509_cmp(identity.chain[0].get(), fwpack::LoadCert(Pki("issuing-ca.pem")).get()), 0);
}

TEST_F(LoadIdentityFrom, Pkcs12WithTheCiphersOfOlderTools) {
  const std::string file = Pkcs12({"-legacy", "-passout", std::string("pass:") + kPassphrase});
  EXPECT_TRUE(SignsAs(LoadIdentity(Source(file, "")), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, Pkcs12WithAnEmptyPassphraseAsksForNone) {
  EXPECT_TRUE(SignsAs(LoadIdentity({Pkcs12({"-passout", "pass:"}), "", {}}), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, Pkcs12WithoutMacAndEncryption) {
  const std::string file = Pkcs12({"-nomac", "-keypbe", "NONE", "-certpbe", "NONE", "-passout", "pass:"});
  EXPECT_TRUE(SignsAs(LoadIdentity({file, "", {}}), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, Pkcs12WithTheCertificateNamedApart) {
  const std::string file = Pkcs12({"-nocerts", "-passout", "pass:"});
  EXPECT_THAT(
      LoadError({file, "", {}}),
      HasSubstr("no certificate comes with this key; name its file with --signer-cert or --tsa-cert"));
  EXPECT_TRUE(SignsAs(LoadIdentity({file, Pki("signer.pem"), {}}), Pki("signer.pem")));
}

TEST_F(LoadIdentityFrom, AWrongPassphraseIsSaidToBe) {
  const std::string pkcs12 = Pkcs12({"-passout", std::string("pass:") + kPassphrase});
  for (const std::string& key : {EncryptedKey(), TraditionalKey(), pkcs12}) {
    EXPECT_THAT(LoadError(Source(key, Pki("signer.pem"), "wrong")),
                AllOf(HasSubstr(key), HasSubstr("passphrase is wrong"), Not(HasSubstr("'wrong'"))));
  }
  EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST_F(LoadIdentityFrom, AMissingPassphraseIsSaidToBe) {
  const std::string pkcs12 = Pkcs12({"-passout", std::string("pass:") + kPassphrase});
  for (const std::string& key : {EncryptedKey(), TraditionalKey(), pkcs12}) {
    EXPECT_THAT(LoadError({key, Pki("signer.pem"), {}}),
                AllOf(HasSubstr(key + ": needs a passphrase"), HasSubstr("--passphrase-env")));
  }
}

TEST_F(LoadIdentityFrom, NoRsaKeyIsRefused) {
  Make({"ecparam", "-genkey", "-noout", "-name", "prime256v1", "-out", dir_ / "ec.key"});
  EXPECT_THAT(LoadError({dir_ / "ec.key", Pki("signer.pem"), {}}),
              AllOf(HasSubstr("ec.key"), HasSubstr("no RSA key")));
}

TEST_F(LoadIdentityFrom, TheCertificateMustBeTheKeys) {
  EXPECT_THAT(
      LoadError({Pki("signer2.key"), Pki("signer.pem"), {}}),
      AllOf(HasSubstr("signer.pem: the certificate is not that of the key"), HasSubstr("signer2.key")));
  EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST_F(LoadIdentityFrom, WhatIsNoKeyIsRefused) {
  const std::string key = ReadText(Pki("signer.key"));
  const std::string pkcs12 = ReadText(Pkcs12({"-passout", "pass:"}));
  struct Case {
    const char* name;
    std::string content;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "neither PEM nor PKCS #12"},
      {"garbage", "\x30\x82garbage", "neither PEM nor PKCS #12"},
      {"certificate", ReadText(Pki("signer.pem")), "no private key in PEM"},
      {"cut", key.substr(0, key.size() / 2), "damaged or of an unknown kind"},
      {"cutpkcs12", pkcs12.substr(0, pkcs12.size() / 2), "neither PEM nor PKCS #12"},
      {"header", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n", "damaged or of an unknown kind"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(LoadError({File(c.name, c.content), Pki("signer.pem"), {}}),
                AllOf(HasSubstr(c.name), HasSubstr(c.error)));
  }
  EXPECT_THAT(LoadError({dir_ / "absent", Pki("signer.pem"), {}}), HasSubstr("absent: cannot be opened"));
  EXPECT_THAT(LoadError({Pki("signer.key"), dir_ / "absent", {}}), HasSubstr("absent: cannot be opened"));
  EXPECT_THAT(
      LoadError({Pki("signer.key"), "", {}}),
      HasSubstr("no certificate comes with this key; name its file with --signer-cert or --tsa-cert"));
}

TEST_F(LoadIdentityFrom, ADamagedPkcs12FileIsRefusedWhereverItIsDamaged) {
  const std::string file = Pkcs12({"-passout", std::string("pass:") + kPassphrase, "-iter", "1"});
  const std::string good = ReadText(file);
  for (std::size_t at = 0; at < good.size(); at += good.size() / 24) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x41);
    EXPECT_NE(LoadError(Source(File("bad.p12", bad), "")), "no error") << at;
  }
}
