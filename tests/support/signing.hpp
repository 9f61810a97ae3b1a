#pragma once
// Signing identities made with the openssl command for the tests, and the
// independent checks of a signed file: pdfsig, and openssl cms on the
// container and the bytes its byte range covers (read with pikepdf).

#include <filesystem>
#include <string>

#include "cos/bytes.hpp"
#include "support/tools.hpp"

namespace fvtest {

struct TestIdentity {
    std::filesystem::path key_pem;
    std::filesystem::path cert_pem;
    cos::Bytes key_der;   // PKCS #8
    cos::Bytes cert_der;  // X.509
};

// A self-signed RSA 2048 identity, made once per process; `which` picks one
// of several independent ones. Needs openssl (the test is skipped, or
// failed in CI, without it): check `identities_available()` first.
bool identities_available();
const TestIdentity& test_identity(int which = 0);

// pdfsig's report of the file.
std::string pdfsig(const std::filesystem::path& pdf);

// The last signature of the file taken apart with pikepdf: the container
// DER and the bytes its byte range covers are written next to the file as
// <pdf>.p7s and <pdf>.signed. Empty on failure, else "ok".
std::string split_last_signature(const std::filesystem::path& pdf);

// `openssl cms -verify` of the last signature against its byte range
// (trusting `identity`'s certificate); the command's output and status.
RunResult openssl_cms_verify(const std::filesystem::path& pdf, const TestIdentity& identity);

// `openssl cms -cmsout -print` of the last signature's container.
std::string openssl_cms_print(const std::filesystem::path& pdf);

}  // namespace fvtest
