#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/certificates.h"
#include "tests/support/test_support.h"
#include "toolkit/mkcert.h"

// Two RSA pairs (a, b), an EC pair, and files that carry valid headers but
// no readable content.
TEST(VerifyCrtAndKey, ResultsForPairsAndUnreadableFiles) {
  TempDeviceRoot root;
  auto path = [&root](const std::string& name) { return root.Path(name); };
  ASSERT_TRUE(MakeSelfSignedCa(path("/a.key"), path("/a.crt"), "/CN=a", 1024));
  ASSERT_TRUE(MakeSelfSignedCa(path("/b.key"), path("/b.crt"), "/CN=b", 1024));
  ASSERT_TRUE(RunForTest("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                         "-keyout '" + path("/ec.key") + "' -out '" + path("/ec.crt") +
                         "' -subj /CN=ec"));
  root.WriteFile("/bad.crt", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  root.WriteFile("/bad.key",
                 "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n");
  const struct { const char *certificate, *key; CYPHER type; int result; const char* message; }
  cases[] = {
      {"/a.crt", "/a.key", CYPHER_RSA, 0, ""},
      {"/a.crt", "/b.key", CYPHER_RSA, 1, ""},
      {"/bad.crt", "/bad.key", CYPHER_RSA, -1, " get md5 failed crt="},
      {"/ec.crt", "/ec.key", CYPHER_NONE, -1, " get md5 failed crt="},
      {"/a.crt", "/bad.key", CYPHER_RSA, -1, " get md5 failed key="},
      {"/a.crt", "/bad.key", CYPHER_NONE, 1, " Get md5 failed\n"},
      {"/a.crt", "/ec.key", CYPHER_DSA, 1, " Get md5 failed\n"},
      {"/a.crt", "/missing.key", CYPHER_RSA, -1, " Failed to strip utf8 BOM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.key + " " + std::to_string(c.type));
    LogCapture log;
    EXPECT_EQ(c.result, verifyCrtAndKey(path(c.certificate).c_str(), path(c.key).c_str(), c.type));
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }

  // Byte order marks are stripped in place before the files are compared.
  const std::string certificate = ReadFile(path("/a.crt"));
  const std::string key = ReadFile(path("/a.key"));
  root.WriteFile("/a.crt", "\xEF\xBB\xBF" + certificate);
  root.WriteFile("/a.key", "\xEF\xBB\xBF" + key);
  EXPECT_EQ(0, verifyCrtAndKey(path("/a.crt").c_str(), path("/a.key").c_str(), CYPHER_RSA));
  EXPECT_EQ(certificate, ReadFile(path("/a.crt")));
  EXPECT_EQ(key, ReadFile(path("/a.key")));
}

TEST(GetMd5, KeepsTheFirstLineCutToTheBuffer) {
  ShellCommand two_lines(64);
  two_lines.Append("echo 0123456789; echo second");
  char line[8] = "unset";
  EXPECT_EQ(1, getMd5(line, sizeof(line), two_lines));
  EXPECT_STREQ("0123456", line);
}

// A root, an intermediate it issued, a server certificate the intermediate
// issued; all made with plain openssl.
TEST(VerifyCrtChain, ResultsForSetsInEitherFileOrder) {
  TempDeviceRoot root;
  auto path = [&root](const std::string& name) { return root.Path(name); };
  ASSERT_TRUE(MakeSelfSignedCa(path("/root.key"), path("/root.crt"), "/CN=Root", 1024));
  ASSERT_TRUE(MakeSignedCertificate(path("/root.key"), path("/root.crt"), path("/inter.key"),
                                    path("/inter.crt"), "/CN=Intermediate", 1024));
  ASSERT_TRUE(MakeSignedCertificate(path("/inter.key"), path("/inter.crt"), path("/server.key"),
                                    path("/server.crt"), "/CN=nas.local", 1024));
  root.WriteFile("/inter+root.crt", ReadFile(path("/inter.crt")) + ReadFile(path("/root.crt")));
  root.WriteFile("/empty.crt", "");
  const struct { const char *certificate, *upper; int result; } cases[] = {
      {"/server.crt", "/inter.crt", 0},      {"/inter.crt", "/server.crt", 0},
      {"/server.crt", "/inter+root.crt", 0}, {"/inter+root.crt", "/server.crt", 0},
      {"/server.crt", "/root.crt", 1},       {"/server.crt", "/empty.crt", 0},
      {"/empty.crt", "/empty.crt", 1},
      {"/server.crt", "/absent.crt", -1},    {"/absent.crt", "/inter.crt", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.upper);
    LogCapture log;
    EXPECT_EQ(c.result, verifyCrtChain(path(c.certificate).c_str(), path(c.upper).c_str()));
    EXPECT_EQ(c.result == -1, log.Contains(" sanity check failed\n")) << log.Text();
  }
  EXPECT_EQ(-1, verifyCrtChain("", path("/inter.crt").c_str()));
  EXPECT_EQ(-1, verifyCrtChain(path("/server.crt").c_str(), nullptr));

  // A file that cannot be opened leaves the list as it was.
  std::vector<X509Ptr> certificates;
  ASSERT_EQ(0, loadCrtList(path("/inter+root.crt").c_str(), certificates));
  LogCapture log;
  EXPECT_EQ(-1, loadCrtList(path("/absent.crt").c_str(), certificates));
  EXPECT_TRUE(log.Contains(" Open " + path("/absent.crt") + " failed[0x")) << log.Text();
  EXPECT_EQ(2u, certificates.size());
}
