// First-line checks of uploaded files; the import tests show the codes that
// reach the client, these the cases an import cannot tell apart.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "upload/uploadsslca.h"

TEST(HeaderCheck, JudgesTheFirstLineOnly) {
  const char kUpload[] = "/upload/file.pem";
  const char kUnread[] = " Read CA file failed\n";
  const struct {
    std::string content;
    const char* header;
    __CA kind;
    int code;
    __tag_CYPHER cypher_after;  // starting from CYPHER_NONE
    const char* logged;         // null: nothing
  } cases[] = {
      {"-----BEGIN CERTIFICATE-----\nMIIB\n", "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE, nullptr},
      {"x CERTIFICATE x", "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE, nullptr},
      {std::string(100000, 'A') + "CERTIFICATE\n", "CERTIFICATE", CA_CRT, 5502, CYPHER_NONE,
       nullptr},
      {"-----BEGIN RSA PRIVATE KEY-----\n", "PRIVATE KEY", CA_KEY, 5502, CYPHER_RSA, nullptr},
      {"", "PRIVATE KEY", CA_KEY, 5511, CYPHER_NONE, kUnread},
      {"", "CERTIFICATE", CA_CRT, 5510, CYPHER_NONE, kUnread},
      {"", "CERTIFICATE", CA_INTERCRT, 5512, CYPHER_NONE, kUnread},
      {"", "CERTIFICATE REQUEST", CA_CSR, 5519, CYPHER_NONE, kUnread},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.content.substr(0, 40));
    TempDeviceRoot root;
    root.WriteFile(kUpload, c.content);
    SSLCAFormHandler handler;
    __tag_CYPHER cypher = CYPHER_NONE;
    Json::Value data;
    LogCapture log;
    EXPECT_EQ(c.code, handler.checkHeaderType(root.Path(kUpload).c_str(), c.header, &cypher,
                                              data, c.kind));
    EXPECT_EQ(c.cypher_after, cypher);
    EXPECT_TRUE(c.logged == nullptr ? log.Text().empty() : log.Contains(c.logged)) << log.Text();
  }
  TempDeviceRoot root;
  root.WriteFile(kUpload, "-----BEGIN CERTIFICATE-----\nMIIB\n");
  LogCapture log;
  EXPECT_EQ(5519, SSLCAFormHandler().checkCSRHeader(root.Path(kUpload).c_str()));
  EXPECT_TRUE(log.Contains(" Check CSR header failed.\n")) << log.Text();
}
