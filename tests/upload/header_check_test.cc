#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "upload/uploadsslca.h"

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kUpload[] = "/upload/file.pem";

struct HeaderCase {
  const char* name;
  std::string content;
  const char* header;
  __CA kind;
  int code;
  __tag_CYPHER cypher_after;  // starting from CYPHER_NONE
};

}  // namespace

TEST(HeaderCheck, ClassifiesFirstLines) {
  const std::string body = "MIIB\n-----END X-----\n";
  const HeaderCase cases[] = {
      {"certificate", "-----BEGIN CERTIFICATE-----\n" + body, "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE},
      {"byte order mark", kBom + std::string("-----BEGIN CERTIFICATE-----\n") + body,
       "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE},
      {"request passes certificate check", "-----BEGIN CERTIFICATE REQUEST-----\n",
       "CERTIFICATE", CA_INTERCRT, 5502, CYPHER_NONE},
      {"trusted certificate", "-----BEGIN TRUSTED CERTIFICATE-----\n", "CERTIFICATE", CA_CRT,
       5502, CYPHER_NONE},
      {"comment line first", "# server\n-----BEGIN CERTIFICATE-----\n", "CERTIFICATE", CA_CRT,
       5510, CYPHER_NONE},
      {"comment line first, intermediate", "Bag Attributes\n-----BEGIN CERTIFICATE-----\n",
       "CERTIFICATE", CA_INTERCRT, 5512, CYPHER_NONE},
      {"lower case", "-----begin certificate-----\n", "CERTIFICATE", CA_CRT, 5510, CYPHER_NONE},
      {"no newline, header inside", "garbage CERTIFICATE garbage", "CERTIFICATE", CA_CRT, 5502,
       CYPHER_NONE},
      {"not UTF-8 although header present", "\xC3\x28-----BEGIN CERTIFICATE-----\n",
       "CERTIFICATE", CA_CRT, 5516, CYPHER_NONE},
      {"not UTF-8 only on the second line", "-----BEGIN CERTIFICATE-----\n\xFF\xFE\n",
       "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE},
      {"long first line", std::string(100000, 'A') + "CERTIFICATE\n", "CERTIFICATE", CA_CRT,
       5502, CYPHER_NONE},
      {"RSA key", "-----BEGIN RSA PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_RSA},
      {"DSA key", "-----BEGIN DSA PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_DSA},
      {"both markers: DSA wins", "-----BEGIN RSA DSA PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY,
       5502, CYPHER_DSA},
      {"PKCS#8 key", "-----BEGIN PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_NONE},
      {"encrypted key", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502,
       CYPHER_NONE},
      {"EC key", "-----BEGIN EC PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_NONE},
      {"certificate given as key", "-----BEGIN CERTIFICATE-----\n", "PRIVATE KEY", CA_KEY, 5511,
       CYPHER_NONE},
      {"RSA marker outside a key check", "-----BEGIN RSA CERTIFICATE-----\n", "CERTIFICATE",
       CA_CRT, 5502, CYPHER_NONE},
      {"certificate as request", "-----BEGIN CERTIFICATE-----\n", "CERTIFICATE REQUEST", CA_CSR,
       5519, CYPHER_NONE},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDeviceRoot root;
    root.WriteFile(kUpload, c.content);
    SSLCAFormHandler handler;
    __tag_CYPHER cypher = CYPHER_NONE;
    Json::Value data(Json::objectValue);
    LogCapture log;
    EXPECT_EQ(c.code, handler.checkHeaderType(root.Path(kUpload).c_str(), c.header, &cypher,
                                              data, c.kind));
    EXPECT_EQ(c.cypher_after, cypher);
    EXPECT_EQ(Json::Value(Json::objectValue), data);
    EXPECT_EQ("", log.Text()) << "only unreadable files are logged";
    EXPECT_EQ(c.content, ReadFile(root.Path(kUpload)));
  }
}

TEST(HeaderCheck, KeyTypeIsStoredOnlyWhenTheLineNamesAnAlgorithm) {
  TempDeviceRoot root;
  root.WriteFile(kUpload, "-----BEGIN EC PRIVATE KEY-----\n");
  SSLCAFormHandler handler;
  __tag_CYPHER cypher = CYPHER_RSA;
  Json::Value data;
  EXPECT_EQ(5502, handler.checkHeaderType(root.Path(kUpload).c_str(), "PRIVATE KEY", &cypher,
                                          data, CA_KEY));
  EXPECT_EQ(CYPHER_RSA, cypher);
}

TEST(HeaderCheck, EmptyFileAnswersTheCodeOfItsKindAndMissingFile5501) {
  const struct {
    __CA kind;
    int empty_code;
  } kinds[] = {{CA_KEY, 5511}, {CA_CRT, 5510}, {CA_INTERCRT, 5512}, {CA_CSR, 5519}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    TempDeviceRoot root;
    root.WriteFile(kUpload, "");
    SSLCAFormHandler handler;
    __tag_CYPHER cypher = CYPHER_NONE;
    Json::Value data;
    {
      LogCapture log;
      EXPECT_EQ(k.empty_code, handler.checkHeaderType(root.Path(kUpload).c_str(), "CERTIFICATE",
                                                      &cypher, data, k.kind));
      EXPECT_TRUE(log.Contains(" Read CA file failed\n")) << log.Text();
    }
    LogCapture log;
    EXPECT_EQ(5501, handler.checkHeaderType(root.Path("/upload/missing.pem").c_str(),
                                            "CERTIFICATE", &cypher, data, k.kind));
    EXPECT_TRUE(log.Contains(" Open CA file failed\n")) << log.Text();
  }
}

TEST(HeaderCheck, CsrHeaderCheck) {
  TempDeviceRoot root;
  root.WriteFile("/upload/request.csr", "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\n");
  root.WriteFile("/upload/server.crt", "-----BEGIN CERTIFICATE-----\nMIIB\n");
  root.WriteFile("/upload/latin1.csr", "-----BEGIN CERTIFICATE REQUEST-----\xE9\n");
  SSLCAFormHandler handler;
  EXPECT_EQ(5502, handler.checkCSRHeader(root.Path("/upload/request.csr").c_str()));
  const struct {
    std::string path;
    int code;
  } refused[] = {{root.Path("/upload/server.crt"), 5519},
                 {root.Path("/upload/latin1.csr"), 5516},
                 {root.Path("/upload/missing.csr"), 5501}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    LogCapture log;
    EXPECT_EQ(r.code, handler.checkCSRHeader(r.path.c_str()));
    EXPECT_TRUE(log.Contains(" Check CSR header failed.\n")) << log.Text();
  }
  LogCapture log;
  EXPECT_EQ(5503, handler.checkCSRHeader(nullptr));
  EXPECT_TRUE(log.Contains(" Bad parameter\n")) << log.Text();
}
