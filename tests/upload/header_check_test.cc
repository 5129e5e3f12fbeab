// First-line checks of uploaded files; the import tests show the codes that
// reach the client, these the cases an import cannot tell apart.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "upload/uploadsslca.h"

TEST(HeaderCheck, JudgesTheFirstLineOnly) {
  const char kUpload[] = "/upload/file.pem";
  const struct {
    const char* name;
    std::string content;
    const char* header;
    __CA kind;
    int code;
    __tag_CYPHER cypher_after;  // starting from CYPHER_NONE
    const char* logged;         // null: nothing
  } cases[] = {
      {"certificate", "-----BEGIN CERTIFICATE-----\nMIIB\n", "CERTIFICATE", CA_CRT, 5502,
       CYPHER_NONE, nullptr},
      {"no newline", "x CERTIFICATE x", "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE, nullptr},
      {"long first line", std::string(100000, 'A') + "CERTIFICATE\n", "CERTIFICATE", CA_CRT, 5502,
       CYPHER_NONE, nullptr},
      {"RSA key", "-----BEGIN RSA PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_RSA,
       nullptr},
      {"empty key", "", "PRIVATE KEY", CA_KEY, 5511, CYPHER_NONE, " Read CA file failed\n"},
      {"empty certificate", "", "CERTIFICATE", CA_CRT, 5510, CYPHER_NONE,
       " Read CA file failed\n"},
      {"empty intermediate", "", "CERTIFICATE", CA_INTERCRT, 5512, CYPHER_NONE,
       " Read CA file failed\n"},
      {"empty request", "", "CERTIFICATE REQUEST", CA_CSR, 5519, CYPHER_NONE,
       " Read CA file failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDeviceRoot root;
    root.WriteFile(kUpload, c.content);
    SSLCAFormHandler handler;
    __tag_CYPHER cypher = CYPHER_NONE;
    Json::Value data;
    LogCapture log;
    EXPECT_EQ(c.code, handler.checkHeaderType(root.Path(kUpload).c_str(), c.header, &cypher,
                                              data, c.kind));
    EXPECT_EQ(c.cypher_after, cypher);
    if (c.logged == nullptr) {
      EXPECT_EQ("", log.Text());
    } else {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
  }
}

TEST(HeaderCheck, CsrHeaderFailureIsLogged) {
  TempDeviceRoot root;
  root.WriteFile("/upload/server.crt", "-----BEGIN CERTIFICATE-----\nMIIB\n");
  SSLCAFormHandler handler;
  LogCapture log;
  EXPECT_EQ(5519, handler.checkCSRHeader(root.Path("/upload/server.crt").c_str()));
  EXPECT_TRUE(log.Contains(" Check CSR header failed.\n")) << log.Text();
}
