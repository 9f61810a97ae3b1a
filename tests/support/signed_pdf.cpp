#include "support/signed_pdf.hpp"

#include <algorithm>

#include "support/hex.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace fvtest {

namespace {

namespace fs = std::filesystem;

bool openssl(const std::string& args, std::string& log) {
    const auto r = run("openssl " + args);
    if (r.exit_code != 0) log += "openssl " + args + ":\n" + r.out + "\n";
    return r.exit_code == 0;
}

std::string q(const fs::path& p) { return quote(p.string()); }

constexpr std::size_t range_width = 48;  // "[a b c d]" padded with spaces

}  // namespace

TestPki::TestPki(const fs::path& folder) : dir(folder) {
    ca_cert = dir / "ca.pem";
    signer_key = dir / "signer.key";
    signer_cert = dir / "signer.pem";
    signer_cert_128 = dir / "signer128.pem";
    tsa_key = dir / "tsa.key";
    tsa_cert = dir / "tsa.pem";
    tsa_config = dir / "tsa.cnf";
    const fs::path ca_key = dir / "ca.key";
    const fs::path csr = dir / "signer.csr";
    write_file(dir / "tsaserial", std::string("01\n"));
    write_file(tsa_config, "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\nserial = " + (dir / "tsaserial").string() +
                               "\nsigner_cert = " + tsa_cert.string() + "\nsigner_key = " + tsa_key.string() +
                               "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                               "accuracy = secs:1\nordering = yes\ntsa_name = no\ness_cert_id_chain = no\n"
                               "ess_cert_id_alg = sha256\n");
    ok = openssl("req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj '/O=Folivant Tests/CN=Test CA' -keyout " +
                     q(ca_key) + " -out " + q(ca_cert),
                 log) &&
         openssl("req -newkey rsa:2048 -nodes -sha256 -subj '/C=FR/O=Folivant Tests/CN=Test Signer' -keyout " +
                     q(signer_key) + " -out " + q(csr),
                 log) &&
         openssl("x509 -req -sha256 -days 365 -set_serial 1 -in " + q(csr) + " -CA " + q(ca_cert) + " -CAkey " +
                     q(ca_key) + " -out " + q(signer_cert),
                 log) &&
         openssl("x509 -req -sha256 -days 365 -set_serial 128 -in " + q(csr) + " -CA " + q(ca_cert) + " -CAkey " +
                     q(ca_key) + " -out " + q(signer_cert_128),
                 log) &&
         openssl("req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj '/CN=Test TSA' "
                 "-addext 'extendedKeyUsage=critical,timeStamping' -keyout " +
                     q(tsa_key) + " -out " + q(tsa_cert),
                 log);
}

std::string SignaturePlaceholder::covered() const {
    return bytes.substr(range[0], range[1]) + bytes.substr(range[2], range[3]);
}

std::string SignaturePlaceholder::with_contents(folivant::cos::ByteView der) const {
    std::string out = bytes;
    const std::string digits = hex(der);
    out.replace(contents_at, std::min(digits.size(), contents_len), digits.substr(0, contents_len));
    return out;
}

SignaturePlaceholder prepare_signature(const std::string& sub_filter, const std::string& type,
                                       const std::string& field_name, std::size_t reserve) {
    RawPdf pdf;
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    pdf.obj(4, "<< /FT /Sig /T (" + field_name +
                   ") /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    pdf.obj(5, "<< /Type /" + type + " /Filter /Adobe.PPKLite /SubFilter /" + sub_filter +
                   " /M (D:20260625000000Z) /ByteRange " + std::string(range_width, ' ') + " /Contents <" +
                   std::string(2 * reserve, '0') + "> >>");
    pdf.table("<< /Size 6 /Root 1 0 R >>");

    SignaturePlaceholder out;
    out.bytes = pdf.bytes;
    const std::size_t open = out.bytes.find("/Contents <") + 10;
    out.contents_at = open + 1;
    out.contents_len = 2 * reserve;
    const std::size_t after = out.contents_at + out.contents_len + 1;
    out.range = {0, open, after, out.bytes.size() - after};
    std::string text = "[0 " + std::to_string(open) + " " + std::to_string(after) + " " +
                       std::to_string(out.range[3]) + "]";
    text.resize(range_width, ' ');
    out.bytes.replace(out.bytes.find("/ByteRange ") + 11, range_width, text);
    return out;
}

folivant::cos::Bytes cms_sign(const TestPki& pki, const std::string& data, const fs::path& cert,
                              const std::string& options) {
    const fs::path in = pki.dir / "covered.bin";
    const fs::path out = pki.dir / "signature.der";
    write_file(in, data);
    fs::remove(out);
    std::string log;
    if (!openssl("cms -sign -binary -md sha256 -outform DER -in " + q(in) + " -signer " + q(cert) + " -inkey " +
                     q(pki.signer_key) + " -out " + q(out) + " " + options,
                 log)) {
        ADD_FAILURE() << log;
        return {};
    }
    return read_file(out);
}

folivant::cos::Bytes timestamp_token(const TestPki& pki, const std::string& data) {
    const fs::path in = pki.dir / "stamped.bin";
    const fs::path query = pki.dir / "query.tsq";
    const fs::path out = pki.dir / "token.der";
    write_file(in, data);
    fs::remove(out);
    std::string log;
    if (!openssl("ts -query -sha256 -cert -no_nonce -data " + q(in) + " -out " + q(query), log) ||
        !openssl("ts -reply -config " + q(pki.tsa_config) + " -queryfile " + q(query) + " -token_out -out " + q(out),
                 log)) {
        ADD_FAILURE() << log;
        return {};
    }
    return read_file(out);
}

folivant::cos::Bytes with_signature_timestamp(const TestPki& pki, folivant::cos::ByteView cms,
                                              folivant::cos::ByteView token) {
    write_file(pki.dir / "plain.der", cms);
    write_file(pki.dir / "unsigned-token.der", token);
    const auto r = run_python(R"(
import sys
def read(b, i):
    tag, n, j = b[i], b[i + 1], i + 2
    if n & 0x80:
        k = n & 0x7F
        n, j = int.from_bytes(b[j:j + k], "big"), j + k
    return tag, b[j:j + n], j + n
def children(content):
    out, i = [], 0
    while i < len(content):
        tag, value, i = read(content, i)
        out.append((tag, value))
    return out
def encode(tag, content):
    n = len(content)
    size = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag]) + size + content
cms, token = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
_, info, _ = read(cms, 0)
(type_tag, type_value), (_, wrapped) = children(info)
[(_, signed_data)] = children(wrapped)
parts = children(signed_data)
[(_, signer)] = children(parts[-1][1])
attribute = encode(0x30, encode(0x06, bytes.fromhex("2a864886f70d010910020e")) + encode(0x31, token))
signer = encode(0x30, signer + encode(0xA1, attribute))
body = b"".join(encode(t, v) for t, v in parts[:-1]) + encode(0x31, signer)
open(sys.argv[3], "wb").write(encode(0x30, encode(type_tag, type_value) + encode(0xA0, encode(0x30, body))))
)",
                              {(pki.dir / "plain.der").string(), (pki.dir / "unsigned-token.der").string(),
                               (pki.dir / "stamped.der").string()});
    if (r.exit_code != 0) {
        ADD_FAILURE() << r.out;
        return {};
    }
    return read_file(pki.dir / "stamped.der");
}

std::string append_update(const std::string& file) {
    const std::size_t mark = file.rfind("startxref");
    const std::string previous = file.substr(mark + 10, file.find('\n', mark + 10) - (mark + 10));
    std::string out = file;
    const std::size_t at = out.size();
    out += "6 0 obj\n(appended after signing)\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n6 1\n" + RawPdf::entry(at, 'n') + "trailer\n<< /Size 7 /Root 1 0 R /Prev " + previous +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace fvtest
