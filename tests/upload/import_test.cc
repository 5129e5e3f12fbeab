// The import of an uploaded certificate set: what it installs, and the
// uploads it refuses with the store and the services left as they were.

#include <time.h>

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "api/certificate.h"
#include "common/store_paths.h"
#include "tests/support/certificates.h"
#include "tests/support/method_calls.h"
#include "tests/support/store_state.h"

namespace {

// A store with an old set, and uploads beside InstallOldStore's outside
// set: the server key also in the traditional form ("BEGIN RSA PRIVATE
// KEY", which the tool compares), plain and encrypted.
class CertificateImport : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallOldStore(root_));
    before_ = ReadStore(root_);
    for (const char* rewrite :
         {"server.key -traditional -out rsa.key",
          "server.key -traditional -aes128 -passout pass:x -out locked.key"}) {
      ASSERT_TRUE(RunForTest("cd '" + Outside("") + "' && openssl pkey -in " + rewrite));
    }
  }

  std::string Outside(const std::string& name) const { return root_.Path("/outside/" + name); }

  // Imports the uploads (parameter name to content) from a folder whose
  // name needs quoting.
  ORVA::APIResponse Import(const std::map<std::string, std::string>& uploads) {
    Json::Value params(Json::objectValue);
    for (const auto& [name, content] : uploads) {
      root_.WriteFile("/it's an upload/" + name, content, 0600);
      params[name] = root_.Path("/it's an upload/" + name);
    }
    return CallMethod(doCertificateImport_v1, params).response;
  }

  TempDeviceRoot root_;
  StoreState before_;
};

}  // namespace

// With marks and an intermediate; a certificate file that also holds its
// key, whose key block never reaches the readable certificate file. A good
// set logs nothing.
TEST_F(CertificateImport, InstallsWholeSetsWithoutByteOrderMarks) {
  const std::string cert = ReadFile(Outside("server.crt"));
  const std::string inter = ReadFile(Outside("server-ca.crt"));
  const struct { const char* key; bool key_in_cert; } rounds[] = {{"rsa.key", false},
                                                                  {"server.key", true}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.key);
    const std::string key = ReadFile(Outside(round.key));
    LogCapture log;
    ASSERT_EQ(ORVA::APIResponse::Outcome::kSuccess,
              Import({{"cert_tmp", "\xEF\xBB\xBF" + cert + (round.key_in_cert ? key : "")},
                      {"key_tmp", "\xEF\xBB\xBF" + key},
                      {"inter_cert_tmp", inter + key}}).outcome());
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(cert, ReadFile(root_.Path(kServerCrtPath)));
    EXPECT_EQ(key, ReadFile(root_.Path(kServerKeyPath)));
    EXPECT_EQ(inter, ReadFile(root_.Path(kInterCrtPath)));
    EXPECT_EQ(0400, FileMode(root_.Path(kServerKeyPath))) << "never the upload's 0600";
    EXPECT_EQ(0644, FileMode(root_.Path(kServerCrtPath)));
    EXPECT_EQ(0644, FileMode(root_.Path(kInterCrtPath)));
    ExpectStoreWhole(root_, before_);
  }
}

TEST_F(CertificateImport, RefusedUploadsLeaveTheStoreUntouchedAndActivateNothing) {
  ASSERT_TRUE(MakeSelfSignedCa(Outside("dsa.key"), Outside("dsa.crt"), "/CN=dsa", 1024,
                               KeyType::kDsa));
  ASSERT_TRUE(MakeSelfSignedCa(Outside("copy.key"), Outside("copy.crt"), "/CN=Old Root"));
  ASSERT_TRUE(MakeSignedCertificate(Outside("server.key"), Outside("server.crt"),
                                    Outside("below.key"), Outside("below.crt"), "/CN=below"));
  // The server key with the last byte of its CRT coefficient changed: its
  // public part still matches the certificate.
  ASSERT_TRUE(RunForTest("cd '" + Outside("") + "' && openssl rsa -in server.key -traditional "
                         "-outform DER -out wrong.der"));
  std::string der = ReadFile(Outside("wrong.der"));
  der.back() ^= 1;
  root_.WriteFile("/outside/wrong.der", der);
  ASSERT_TRUE(RunForTest("cd '" + Outside("") + "' && openssl rsa -inform DER -in wrong.der "
                         "-out wrong.key"));
  const std::string crt = ReadFile(Outside("server.crt")), key = ReadFile(Outside("server.key"));
  const std::string inter = ReadFile(Outside("server-ca.crt"));
  // A PEM block of `label` whose body is no DER at all.
  auto garbage = [](const std::string& label) {
    return "-----BEGIN " + label + "-----\nbm90IGEga2V5\n-----END " + label + "-----\n";
  };
  const struct { const char* name; std::string cert, key; std::optional<std::string> inter;
                 int code; } cases[] = {
      {"certificate header", key, key, {}, 5510},
      {"key header", crt, crt, {}, 5511},
      {"intermediate header", crt, key, "Bag Attributes\n" + inter, 5512},
      {"first line not UTF-8", "\xC0\xAF" + crt, key, {}, 5516},
      {"DSA key by its first line", crt, "-----BEGIN DSA PRIVATE KEY-----\nMIIB\n", {}, 5518},
      {"DSA pair without a marker", ReadFile(Outside("dsa.crt")), ReadFile(Outside("dsa.key")),
       {}, 5518},
      {"intermediate that did not issue it", crt, key, ReadFile(Outside("dsa.crt")), 5517},
      {"intermediate copying the issuer's name", crt, key, ReadFile(Outside("copy.crt")), 5517},
      {"intermediate the certificate issued", crt, key, ReadFile(Outside("below.crt")), 5517},
      {"key whose private part is wrong", crt, ReadFile(Outside("wrong.key")), {}, 5514},
      {"intermediate without a certificate", crt, key, garbage("CERTIFICATE"), 5517},
      {"key of another pair", crt, ReadFile(Outside("request.key")), {}, 5514},
      {"encrypted key", crt, ReadFile(Outside("locked.key")), {}, 5514},
      {"garbage bodies", garbage("CERTIFICATE"), garbage("RSA PRIVATE KEY"), {}, 5514},
  };
  root_.WriteScript("/usr/orva/etc/plugins/certificate/notify", "touch \"$ORVA_ROOT/activated\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> uploads = {{"cert_tmp", c.cert}, {"key_tmp", c.key}};
    if (c.inter) uploads["inter_cert_tmp"] = *c.inter;
    const time_t start = time(nullptr);
    EXPECT_EQ(c.code, Import(uploads).error_code());
    EXPECT_LE(time(nullptr) - start, 60) << "nothing waits for a password";
    EXPECT_EQ(CertificateFiles(before_), CertificateFiles(ReadStore(root_)));
  }
  EXPECT_FALSE(FileExists(root_.Path("/activated")));
}
