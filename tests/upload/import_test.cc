#include <time.h>

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "api/certificate.h"
#include "tests/support/certificates.h"
#include "tests/support/test_support.h"

namespace {

const char kServerCrt[] = "/usr/orva/etc/ssl/ssl.crt/server.crt";
const char kServerKey[] = "/usr/orva/etc/ssl/ssl.key/server.key";
const char kInterCrt[] = "/usr/orva/etc/ssl/ssl.intercrt/server-ca.crt";
const char kBom[] = "\xEF\xBB\xBF";

// The folder of certificate sets made once with plain openssl: a root, an
// intermediate CA it signed, and server certificates the intermediate
// signed (RSA and EC), with their keys in several PEM forms.
std::string materials_folder;

std::string Material(const std::string& name) { return ReadFile(materials_folder + "/" + name); }

void MakeMaterials() {
  char pattern[] = "/tmp/orva-upload-materials-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  materials_folder = pattern;
  const char* commands[] = {
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.crt -days 30"
      " -subj '/CN=Upload Test Root'",
      "openssl req -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr"
      " -subj '/CN=Upload Test Intermediate'",
      "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=keyCertSign,cRLSign\\n' > ca.ext",
      "openssl x509 -req -in inter.csr -CA root.crt -CAkey root.key -set_serial 2 -days 30"
      " -extfile ca.ext -out inter.crt",
      "openssl req -newkey rsa:2048 -nodes -keyout server.p8 -out server.csr"
      " -subj '/CN=nas.local'",
      "openssl x509 -req -in server.csr -CA inter.crt -CAkey inter.key -set_serial 3"
      " -days 30 -out server.crt",
      "openssl rsa -in server.p8 -traditional -out server.key",
      "openssl genrsa -traditional -out other.key 2048",
      "openssl pkey -in other.key -out other.p8",
      "openssl ecparam -name prime256v1 -genkey -noout -out ec.key",
      "openssl pkey -in ec.key -out ec.p8",
      "openssl req -new -key ec.key -out ec.csr -subj '/CN=ec.nas.local'",
      "openssl x509 -req -in ec.csr -CA inter.crt -CAkey inter.key -set_serial 4 -days 30"
      " -out ec.crt",
      "openssl ecparam -name prime256v1 -genkey -noout -out ec_other.key",
      "openssl pkcs8 -topk8 -in server.p8 -passout pass:secret -out server.enc",
      "openssl rsa -in server.p8 -traditional -aes128 -passout pass:secret"
      " -out server_trad.enc",
      "openssl dsaparam -out dsa.param 1024",
      "openssl req -x509 -newkey dsa:dsa.param -nodes -keyout dsa.p8 -subj /CN=dsa -out dsa.crt",
  };
  for (const char* command : commands) {
    ASSERT_TRUE(RunForTest("cd '" + materials_folder + "' && " + command)) << command;
  }
}

// The files of one upload, by parameter ("cert_tmp", ...) and content.
using Upload = std::map<std::string, std::string>;

// A store holding an earlier set.
const std::pair<const char*, const char*> kOldSet[] = {
    {kServerCrt, "old certificate"}, {kServerKey, "old key"}, {kInterCrt, "old intermediate"}};

class CertificateImport : public testing::Test {
 protected:
  static void SetUpTestSuite() { MakeMaterials(); }
  static void TearDownTestSuite() { RunForTest("rm -rf '" + materials_folder + "'"); }

  // Writes each file of `upload` into `folder` of the device root and runs
  // the import with their paths added to `params`.
  ORVA::APIResponse Import(const Upload& upload, const std::string& folder = "/upload/",
                           Json::Value params = Json::Value(Json::objectValue)) {
    for (const auto& [name, content] : upload) {
      root_.WriteFile(folder + name, content, 0600);
      params[name] = root_.Path(folder + name);
    }
    ORVA::APIRequest request("ORVA.Core.Certificate", "import", 1, params);
    ORVA::APIResponse response;
    doCertificateImport_v1(&request, &response);
    return response;
  }

  void InstallOldSet() {
    for (const auto& [path, content] : kOldSet) root_.WriteFile(path, content, 0400);
  }
  void ExpectOldSet() {
    for (const auto& [path, content] : kOldSet) EXPECT_EQ(content, ReadFile(root_.Path(path)));
  }

  TempDeviceRoot root_;
};

Upload RsaSet(bool withIntermediate = true) {
  Upload upload = {{"cert_tmp", Material("server.crt")},
                   {"key_tmp", Material("server.key")}};
  if (withIntermediate) upload["inter_cert_tmp"] = Material("inter.crt");
  return upload;
}

void ExpectSuccess(const ORVA::APIResponse& response, bool restart) {
  ASSERT_EQ(ORVA::APIResponse::Outcome::kSuccess, response.outcome())
      << response.ToJson().toStyledString();
  Json::Value expected(Json::objectValue);
  expected["restart_httpd"] = restart;
  EXPECT_EQ(expected, response.data());
  EXPECT_EQ(restart, response.httpd_restart());
}

}  // namespace

// With marks and an intermediate; without one, which removes the old one;
// and again without one, with none left to remove.
TEST_F(CertificateImport, InstallsSetsMadeWithOpensslWithoutByteOrderMarksOrOldIntermediate) {
  InstallOldSet();
  const Upload plain = RsaSet();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Upload upload = RsaSet(round == 0);
    upload["cert_tmp"] = kBom + upload["cert_tmp"];
    upload["key_tmp"] = kBom + upload["key_tmp"];
    ExpectSuccess(Import(upload), false);
    EXPECT_EQ(plain.at("cert_tmp"), ReadFile(root_.Path(kServerCrt)));
    EXPECT_EQ(plain.at("key_tmp"), ReadFile(root_.Path(kServerKey)));
    EXPECT_EQ(round == 0 ? plain.at("inter_cert_tmp") : "", ReadFile(root_.Path(kInterCrt)));
    EXPECT_EQ(0400, FileMode(root_.Path(kServerKey))) << "never the upload's 0600";
    EXPECT_EQ(0644, FileMode(root_.Path(kServerCrt)));
    EXPECT_EQ(round == 0 ? 0644 : -1, FileMode(root_.Path(kInterCrt)));
  }
}

TEST_F(CertificateImport, ActivatesOnlyAfterTheStoreHoldsTheNewSet) {
  root_.WriteFile("/usr/orva/etc/orva.conf", "runHTTPS=\"yes\"\n");
  root_.WriteScript("/usr/orva/etc/services/webdav-httpd-ssl",
                    "cmp -s \"$ORVA_ROOT/upload/cert_tmp\" "
                    "\"$ORVA_ROOT/usr/orva/etc/ssl/ssl.crt/server.crt\" && "
                    "echo \"webdav $1\" >> \"$ORVA_ROOT/events.log\"");
  root_.WriteScript("/usr/orva/etc/plugins/certificate/notify",
                    "echo \"plugin $1 $2\" >> \"$ORVA_ROOT/events.log\"");

  Upload mismatching = RsaSet();
  mismatching["key_tmp"] = Material("other.key");
  EXPECT_EQ(5514, Import(mismatching).error_code());
  EXPECT_FALSE(FileExists(root_.Path("/events.log"))) << "a refused import activates nothing";

  ExpectSuccess(Import(RsaSet()), true);
  EXPECT_EQ("webdav restart\nplugin certificate/change 5\n", ReadFile(root_.Path("/events.log")));
}

TEST_F(CertificateImport, RefusedUploadsLeaveTheStoreUntouched) {
  const auto M = Material;
  const std::string crt = M("server.crt"), key = M("server.key"), inter = M("inter.crt");
  // A PEM block of `label` whose body is no DER at all.
  auto garbage = [](const std::string& label) {
    return "-----BEGIN " + label + "-----\nbm90IGEga2V5\n-----END " + label + "-----\n";
  };
  const std::string garbageCrt = garbage("CERTIFICATE");
  const char kChain[] = " Intermediate certificate & certificate is not matching.\n";
  const char kDsa[] = " Not Support DSA certificate anymore\n";
  const char kMismatch[] = " ProcessJsonReq: checkCAContent failed\n";
  const struct {
    const char* name;
    std::string cert, key;
    std::optional<std::string> inter;
    int code;
    const char* logged;
  } cases[] = {
      {"certificate header", key, key, {}, 5510, " Check Crt header failed.\n"},
      {"key header", crt, crt, {}, 5511, " Check Key header failed.\n"},
      {"intermediate header", crt, key, "Bag Attributes\n" + inter, 5512,
       " Check intercrt header failed.\n"},
      {"empty intermediate file", crt, key, "", 5512, " Read CA file failed\n"},
      {"first line not UTF-8", "\xC0\xAF" + crt, key, {}, 5516, " Check Crt header failed.\n"},
      {"DSA key by its first line", crt, "-----BEGIN DSA PRIVATE KEY-----\nMIIB\n", {}, 5518, kDsa},
      {"DSA pair without a marker", M("dsa.crt"), M("dsa.p8"), {}, 5518, kDsa},
      {"intermediate that did not issue the certificate", crt, key, M("root.crt"), 5517, kChain},
      {"intermediate without a certificate", crt, key, garbageCrt, 5517, kChain},
      {"RSA key of another pair", crt, M("other.key"), {}, 5514, kMismatch},
      {"PKCS#8 key of another pair", crt, M("other.p8"), {}, 5514, kMismatch},
      {"EC key of another pair", M("ec.crt"), M("ec_other.key"), {}, 5514, kMismatch},
      {"encrypted PKCS#8 key", crt, M("server.enc"), {}, 5514, kMismatch},
      {"encrypted traditional key", crt, M("server_trad.enc"), {}, 5514, kMismatch},
      {"garbage bodies", garbageCrt, garbage("RSA PRIVATE KEY"), {}, 5514,
       " Verify crt and key failed\n"},
      {"garbage bodies, PKCS#8 header", garbageCrt, garbage("PRIVATE KEY"), {}, 5514,
       " Verify crt and key failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallOldSet();
    LogCapture log;
    const time_t start = time(nullptr);
    Upload upload = {{"cert_tmp", c.cert}, {"key_tmp", c.key}};
    if (c.inter) upload["inter_cert_tmp"] = *c.inter;
    EXPECT_EQ(c.code, Import(upload).error_code());
    EXPECT_LE(time(nullptr) - start, 10) << "nothing waits for a password";
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    ExpectOldSet();
  }
}

TEST_F(CertificateImport, EcCertificateIsImportedWithItsKeyInBothForms) {
  ASSERT_TRUE(RunForTest("rm -rf '" + root_.Path("/usr/orva/etc/ssl") + "'"));
  for (const char* key : {"ec.key", "ec.p8"}) {
    SCOPED_TRACE(key);
    Upload upload = {{"cert_tmp", Material("ec.crt")},
                     {"key_tmp", Material(key)},
                     {"inter_cert_tmp", Material("inter.crt")}};
    ExpectSuccess(Import(upload), false);
    EXPECT_EQ(upload["cert_tmp"], ReadFile(root_.Path(kServerCrt))) << "store folders are made";
    EXPECT_EQ(upload["key_tmp"], ReadFile(root_.Path(kServerKey)));
    EXPECT_EQ(0400, FileMode(root_.Path(kServerKey)));
    EXPECT_TRUE(FileExists(root_.Path(kInterCrt)));
  }
}

TEST_F(CertificateImport, CopyCommandsTakeQuotedPathsWholeAndTheirFailuresAnswer5515) {
  ExpectSuccess(Import(RsaSet(), "/it's an upload/"), false);
  EXPECT_EQ(Material("server.crt"), ReadFile(root_.Path(kServerCrt)));

  // Each quote takes four bytes on the command line: this folder fits the
  // file system but not the copy command's 8192 bytes.
  InstallOldSet();
  std::string folder = "/";
  for (int level = 0; level < 9; ++level) folder += std::string(250, '\'') + "/";
  {
    LogCapture log;
    EXPECT_EQ(5515, Import(RsaSet(), folder).error_code());
    EXPECT_TRUE(log.Contains(" CA copy command failed:/bin/cp ")) << log.Text();
    ExpectOldSet();
  }
  ASSERT_TRUE(RunForTest("rm -rf '" + root_.Path("/usr/orva/etc/ssl") + "'"));
  root_.WriteFile("/usr/orva/etc/ssl", "in the way");
  LogCapture log;
  EXPECT_EQ(5515, Import(RsaSet()).error_code());
  EXPECT_TRUE(log.Contains("/bin/mkdir -p '" + root_.Path("/usr/orva/etc/ssl/ssl.crt") +
                           "' failed.(errno:"))
      << log.Text();
}

// A left-out path is the method table's refusal (5503).
TEST_F(CertificateImport, EmptyPathsAreRefusedBeforeTheStoreChanges) {
  const struct { const char *parameter, *logged; int code; } cases[] = {
      {"cert_tmp", " Open CA file failed\n", 5501},
      {"key_tmp", " Open CA file failed\n", 5501},
      {"inter_cert_tmp", "Uploaded file  is not a readable regular file\n", 5515},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    InstallOldSet();
    Upload upload = RsaSet(false);
    upload.erase(c.parameter);
    Json::Value params(Json::objectValue);
    params[c.parameter] = "";
    LogCapture log;
    EXPECT_EQ(c.code, Import(upload, "/upload/", params).error_code());
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    ExpectOldSet();
  }
}
