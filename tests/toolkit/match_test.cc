#include <string>

#include <gtest/gtest.h>

#include "common/shell_command.h"
#include "tests/support/certificates.h"
#include "tests/support/test_support.h"
#include "toolkit/mkcert.h"

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kBadCertificate[] =
    "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
const char kBadKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n";

// A device root with two RSA pairs (a, b), an EC pair and unreadable
// files that carry valid headers.
class MatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSelfSignedCa(Path("/a.key"), Path("/a.crt"), "/CN=a", 1024));
    ASSERT_TRUE(MakeSelfSignedCa(Path("/b.key"), Path("/b.crt"), "/CN=b", 1024));
    ASSERT_TRUE(RunForTest(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout '" + Path("/ec.key") + "' -out '" + Path("/ec.crt") +
        "' -subj /CN=ec"));
    root_.WriteFile("/bad.crt", kBadCertificate);
    root_.WriteFile("/bad.key", kBadKey);
  }
  std::string Path(const std::string& name) const { return root_.Path(name); }

  TempDeviceRoot root_;
};

}  // namespace

TEST_F(MatchTest, ResultsForPairsAndUnreadableFiles) {
  const struct {
    const char* certificate;
    const char* key;
    CYPHER type;
    int result;
    const char* message;
  } cases[] = {
      {"/a.crt", "/a.key", CYPHER_RSA, 0, nullptr},
      {"/a.crt", "/b.key", CYPHER_RSA, 1, nullptr},
      {"/a.crt", "/b.key", CYPHER_NONE, 1, nullptr},
      {"/bad.crt", "/bad.key", CYPHER_RSA, -1, " get md5 failed crt="},
      {"/bad.crt", "/bad.key", CYPHER_NONE, -1, " get md5 failed crt="},
      {"/ec.crt", "/ec.key", CYPHER_NONE, -1, " get md5 failed crt="},
      {"/a.crt", "/bad.key", CYPHER_RSA, -1, " get md5 failed key="},
      {"/a.crt", "/bad.key", CYPHER_NONE, 1, " Get md5 failed\n"},
      {"/a.crt", "/ec.key", CYPHER_DSA, 1, " Get md5 failed\n"},
      {"/a.crt", "/missing.key", CYPHER_RSA, -1, " Failed to strip utf8 BOM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.key + " " +
                 std::to_string(c.type));
    LogCapture log;
    EXPECT_EQ(c.result,
              verifyCrtAndKey(Path(c.certificate).c_str(), Path(c.key).c_str(),
                              c.type));
    if (c.message != nullptr) {
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
  }
}

TEST_F(MatchTest, ByteOrderMarksAreStrippedInPlace) {
  std::string certificate = ReadFile(Path("/a.crt"));
  std::string key = ReadFile(Path("/a.key"));
  root_.WriteFile("/a.crt", kBom + certificate);
  root_.WriteFile("/a.key", kBom + key);
  EXPECT_EQ(0, verifyCrtAndKey(Path("/a.crt").c_str(), Path("/a.key").c_str(),
                               CYPHER_RSA));
  EXPECT_EQ(certificate, ReadFile(Path("/a.crt")));
  EXPECT_EQ(key, ReadFile(Path("/a.key")));
}

TEST(GetMd5, KeepsTheFirstLineCutToTheBuffer) {
  ShellCommand two_lines(64);
  two_lines.Append("echo 0123456789; echo second");
  char line[8] = "unset";
  EXPECT_EQ(1, getMd5(line, sizeof(line), two_lines));
  EXPECT_STREQ("0123456", line);

  ShellCommand silent(64);
  silent.Append("true");
  LogCapture log;
  EXPECT_EQ(0, getMd5(line, sizeof(line), silent));
  EXPECT_TRUE(log.Contains(" Get md5 failed\n")) << log.Text();
}
