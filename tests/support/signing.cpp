/*
 * Creates self-signed RSA identities on demand and keeps them for the rest of the process in a
 * static store, whose temporary folder holds their files. test_identity makes identities in index
 * order and returns references into that store. The verify and print helpers first call
 * split_last_signature, which writes <pdf>.p7s and <pdf>.signed beside the file, and they return
 * its output instead when that step fails.
 */
#include "support/signing.hpp"

#include <deque>
#include <memory>
#include <vector>

namespace fvtest {

namespace {

struct Identities {
    TempDir dir;
    std::deque<TestIdentity> made;  // references to its elements stay valid
};

Identities& store() {
    // A function-local static, so the folder is created on first use and removed when the process
    // exits.
    static Identities identities;
    return identities;
}

TestIdentity make_identity(int which) {
    const auto& dir = store().dir;
    const std::string stem = "id" + std::to_string(which);
    TestIdentity id;
    id.key_pem = dir.file(stem + "-key.pem");
    id.cert_pem = dir.file(stem + "-cert.pem");
    const auto key_der = dir.file(stem + "-key.der");
    const auto cert_der = dir.file(stem + "-cert.der");
    const std::string subject = "/CN=Folivant Test Signer " + std::to_string(which) + "/O=Folivant Tests";
    // One shell chain that also exports the key as unencrypted PKCS #8 DER and the certificate as
    // DER. The subject contains `which`, so every identity has its own name.
    const auto made = run("(openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj " + quote(subject) +
                          " -keyout " + quote(id.key_pem) + " -out " + quote(id.cert_pem) +
                          " && openssl pkcs8 -topk8 -nocrypt -in " + quote(id.key_pem) + " -outform DER -out " +
                          quote(key_der) + " && openssl x509 -in " + quote(id.cert_pem) + " -outform DER -out " +
                          quote(cert_der) + ")");
    if (made.exit_code != 0) {
        ADD_FAILURE() << "openssl could not make a test identity: " << made.out;
        // On failure the paths are set but both DER fields stay empty.
        return id;
    }
    id.key_der = read_file(key_der);
    id.cert_der = read_file(cert_der);
    return id;
}

}  // namespace

bool identities_available() { return have_tool("openssl"); }

const TestIdentity& test_identity(int which) {
    auto& made = store().made;
    while (static_cast<int>(made.size()) <= which) made.push_back(make_identity(static_cast<int>(made.size())));
    // Identities are made in index order, so a first call with which 2 makes 0, 1 and 2.
    return made[static_cast<std::size_t>(which)];
}

std::string pdfsig(const std::filesystem::path& pdf) { return run("pdfsig " + quote(pdf)).out; }

std::string split_last_signature(const std::filesystem::path& pdf) {
    constexpr const char* code = R"PY(
import sys, pikepdf
path = sys.argv[1]
data = open(path, 'rb').read()
with pikepdf.open(path) as pdf:
    fields = pdf.Root.AcroForm.Fields
    sig = None
    for f in fields:
        if f.get('/FT') == '/Sig' and '/V' in f:
            sig = f.V
    a, b, c, d = [int(x) for x in sig.ByteRange]
    open(path + '.p7s', 'wb').write(bytes(sig.Contents))
    open(path + '.signed', 'wb').write(data[a:a + b] + data[c:c + d])
print('ok')
)PY";
    const auto result = run_python(code, {pdf.string()});
    // Returns "ok" only when the script exits 0 and prints ok; otherwise it returns the script's
    // output. The script keeps the last signature field that has a value.
    return result.exit_code == 0 && result.out.find("ok") != std::string::npos ? "ok" : result.out;
}

RunResult openssl_cms_verify(const std::filesystem::path& pdf, const TestIdentity& identity) {
    const std::string split = split_last_signature(pdf);
    // -1 marks that openssl never ran.
    if (split != "ok") return RunResult{-1, split};
    const std::string base = pdf.string();
    // -purpose any lets the self-signed certificate verify without a particular key usage. -binary
    // keeps the content bytes untranslated.
    return run("openssl cms -verify -binary -inform DER -in " + quote(base + ".p7s") + " -content " +
               quote(base + ".signed") + " -CAfile " + quote(identity.cert_pem) + " -purpose any -out /dev/null");
}

std::string openssl_cms_print(const std::filesystem::path& pdf) {
    const std::string split = split_last_signature(pdf);
    if (split != "ok") return split;
    return run("openssl cms -cmsout -print -inform DER -in " + quote(pdf.string() + ".p7s")).out;
}

}  // namespace fvtest
