// Whether a key belongs to a certificate, and whether certificates form
// one issuing chain.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/certificates.h"
#include "tests/support/test_support.h"
#include "toolkit/mkcert.h"

// Two RSA pairs, an EC pair, and a key with a valid header but no content.
TEST(VerifyCrtAndKey, ResultsForPairsAndUnreadableFiles) {
  TempDeviceRoot root;
  ASSERT_TRUE(MakeChain(root.root(), "/CN=nas.local"));
  ASSERT_TRUE(MakeSelfSignedCa(root.Path("/ec.key"), root.Path("/ec.crt"), "/CN=ec", 0,
                               KeyType::kEc));
  root.WriteFile("/bad.key",
                 "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n");
  const struct { const char *certificate, *key; CYPHER type; int result; } cases[] = {
      {"/server.crt", "/server.key", CYPHER_RSA, 0}, {"/server.crt", "/root.key", CYPHER_RSA, 1},
      {"/server.crt", "/bad.key", CYPHER_RSA, -1},   {"/server.crt", "/bad.key", CYPHER_NONE, 1},
      {"/ec.crt", "/ec.key", CYPHER_NONE, -1},        {"/server.crt", "/ec.key", CYPHER_DSA, 1},
      {"/server.crt", "/missing.key", CYPHER_RSA, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.key + " " + std::to_string(c.type));
    EXPECT_EQ(c.result,
              verifyCrtAndKey(root.Path(c.certificate).c_str(), root.Path(c.key).c_str(), c.type));
  }
}

// A root, an intermediate it issued, and a server certificate the
// intermediate issued: the upper file must hold the server certificate's
// issuers, in any order. A certificate that copies the intermediate's name,
// or one the server certificate issued, is no issuer.
TEST(VerifyCrtChain, UpperCertificatesMustHaveSignedTheCertificate) {
  TempDeviceRoot root;
  ASSERT_TRUE(MakeChain(root.root(), "/CN=nas.local"));
  ASSERT_TRUE(MakeSelfSignedCa(root.Path("/copy.key"), root.Path("/copy.crt"), "/CN=Intermediate"));
  ASSERT_TRUE(MakeSignedCertificate(root.Path("/server.key"), root.Path("/server.crt"),
                                    root.Path("/below.key"), root.Path("/below.crt"),
                                    "/CN=below"));
  const std::string inter = ReadFile(root.Path("/inter.crt")), top = ReadFile(root.Path("/root.crt"));
  root.WriteFile("/inter+root.crt", inter + top);
  root.WriteFile("/root+inter.crt", top + inter);
  root.WriteFile("/empty.crt", "");
  const struct { const char *certificate, *upper; int result; } cases[] = {
      {"/server.crt", "/inter.crt", 0},      {"/server.crt", "/inter+root.crt", 0},
      {"/server.crt", "/root+inter.crt", 0}, {"/inter.crt", "/server.crt", 1},
      {"/server.crt", "/root.crt", 1},       {"/server.crt", "/copy.crt", 1},
      {"/server.crt", "/below.crt", 1},      {"/server.crt", "/empty.crt", 0},
      {"/empty.crt", "/empty.crt", 1},       {"/server.crt", "/absent.crt", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.upper);
    EXPECT_EQ(c.result,
              verifyCrtChain(root.Path(c.certificate).c_str(), root.Path(c.upper).c_str()));
  }
}
