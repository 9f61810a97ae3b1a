/*
 * Builds signed PDF fixtures with the openssl command and small Python scripts. TestPki creates
 * keys and certificates in a folder. prepare_signature or placeholder_in lays out a PDF whose
 * /Contents hex string is zero-filled and whose /ByteRange is written to leave that string out;
 * the caller signs covered() with cms_sign and splices the result back with with_contents.
 * Timestamp tokens come from `openssl ts`, and the with_* helpers rewrite a CMS container's DER
 * through der_script, re-encoding every length. Intermediate files in pki.dir have fixed names, so
 * calls sharing one TestPki overwrite each other's inputs and outputs.
 */
#include "support/signed_pdf.hpp"

#include <algorithm>
#include <vector>

#include "support/hex.hpp"
#include "support/raw_pdf.hpp"
#include "support/tools.hpp"

namespace fvtest {

namespace {

namespace fs = std::filesystem;

// Runs one openssl command. On a nonzero exit it appends the command line and its merged output to
// `log`, so a chain of calls shows which step failed.
bool openssl(const std::string& args, std::string& log) {
    const auto r = run("openssl " + args);
    if (r.exit_code != 0) log += "openssl " + args + ":\n" + r.out + "\n";
    return r.exit_code == 0;
}

std::string q(const fs::path& p) { return quote(p.string()); }

// Width of the /ByteRange field. signature_dictionary leaves this many spaces and placeholder_in
// overwrites exactly this many, so writing the numbers in never shifts a byte offset that was
// already computed.
constexpr std::size_t range_width = 48;  // "[a b c d]" padded with spaces

// The configuration of `openssl ts -reply` for the test authority.
std::string tsa_config_text(const TestPki& pki, const std::string& ess_cert_id_alg) {
    // The serial file, certificate and key named here are TestPki's paths, so the config only
    // works once the constructor has made them. Only ess_cert_id_alg differs between the configs
    // written from this text.
    return "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\nserial = " + (pki.dir / "tsaserial").string() +
           "\nsigner_cert = " + pki.tsa_cert.string() + "\nsigner_key = " + pki.tsa_key.string() +
           "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
           "accuracy = secs:1\nordering = yes\ntsa_name = no\ness_cert_id_chain = no\n"
           "ess_cert_id_alg = " + ess_cert_id_alg + "\n";
}

}  // namespace

// All paths are derived from `folder` before any file is made. The CA key and the certificate
// request are kept as locals, and the single request yields both signer certificates over the same
// key.
TestPki::TestPki(const fs::path& folder) : dir(folder) {
    ca_cert = dir / "ca.pem";
    signer_key = dir / "signer.key";
    signer_cert = dir / "signer.pem";
    signer_cert_128 = dir / "signer128.pem";
    impostor_cert = dir / "impostor.pem";
    tsa_key = dir / "tsa.key";
    tsa_cert = dir / "tsa.pem";
    tsa_impostor_cert = dir / "tsa-impostor.pem";
    tsa_config = dir / "tsa.cnf";
    const fs::path ca_key = dir / "ca.key";
    const fs::path csr = dir / "signer.csr";
    // Serial file that `openssl ts -reply` reads and advances for each token it issues.
    write_file(dir / "tsaserial", std::string("01\n"));
    write_file(tsa_config, tsa_config_text(*this, "sha256"));
    // Steps are joined with && so the first failure stops the chain, leaving ok false and that
    // step's output in log. The CA must exist before the request is signed with it. The two
    // impostors reuse signer_key and tsa_key, so their public keys match real signatures while
    // their names differ. Both TSA certificates carry a critical timeStamping extended key usage.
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
         openssl("req -x509 -new -sha256 -days 365 -subj '/O=Elsewhere/CN=Impostor' -key " + q(signer_key) +
                     " -out " + q(impostor_cert),
                 log) &&
         openssl("req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj '/CN=Test TSA' "
                 "-addext 'extendedKeyUsage=critical,timeStamping' -keyout " +
                     q(tsa_key) + " -out " + q(tsa_cert),
                 log) &&
         openssl("req -x509 -new -sha256 -days 365 -subj '/CN=Impostor TSA' "
                 "-addext 'extendedKeyUsage=critical,timeStamping' -key " +
                     q(tsa_key) + " -out " + q(tsa_impostor_cert),
                 log);
}

std::string SignaturePlaceholder::covered() const {
    // Each range is an (offset, length) pair. This joins the bytes before the hex string with
    // everything after it, skipping the digits and both angle brackets.
    return bytes.substr(range[0], range[1]) + bytes.substr(range[2], range[3]);
}

std::string SignaturePlaceholder::with_contents(folivant::cos::ByteView der) const {
    std::string out = bytes;
    const std::string digits = hex(der);
    // Overwrites at most contents_len digits in place. A shorter container leaves the trailing
    // zeros as padding, so the file length and the byte range stay as computed.
    out.replace(contents_at, std::min(digits.size(), contents_len), digits.substr(0, contents_len));
    return out;
}

std::string signature_dictionary(const std::string& sub_filter, const std::string& type, std::size_t reserve) {
    // Two zero digits per reserved byte: reserve 8192 gives 16384 digits.
    return "<< /Type /" + type + " /Filter /Adobe.PPKLite /SubFilter /" + sub_filter +
           " /M (D:20260625000000Z) /ByteRange " + std::string(range_width, ' ') + " /Contents <" +
           std::string(2 * reserve, '0') + "> >>";
}

SignaturePlaceholder placeholder_in(std::string bytes) {
    SignaturePlaceholder out;
    out.bytes = std::move(bytes);
    // "/Contents <" is eleven characters, so adding 10 lands on the '<' itself. `open` is the
    // offset of '<', and the digits start one past it.
    const std::size_t open = out.bytes.find("/Contents <") + 10;
    out.contents_at = open + 1;
    // The first '>' after the '<' closes the hex string, so the digits must contain no '>'.
    out.contents_len = out.bytes.find('>', open) - out.contents_at;
    const std::size_t after = out.contents_at + out.contents_len + 1;
    // Example: '<' at 500 with 16384 digits gives contents_at 501, '>' at 16885 and after 16886.
    // The range is then [0 500 16886 size-16886], so only '<…>' is left out.
    out.range = {0, open, after, out.bytes.size() - after};
    std::string text = "[0 " + std::to_string(open) + " " + std::to_string(after) + " " +
                       std::to_string(out.range[3]) + "]";
    // Padding to range_width keeps the file length unchanged, so range[3], taken from the size
    // before this replacement, stays right.
    text.resize(range_width, ' ');
    // Adding 11 skips "/ByteRange " and lands on the first blank that signature_dictionary left.
    out.bytes.replace(out.bytes.find("/ByteRange ") + 11, range_width, text);
    return out;
}

SignaturePlaceholder prepare_signature(const std::string& sub_filter, const std::string& type,
                                       const std::string& field_name, std::size_t reserve) {
    RawPdf pdf;
    // The catalog's field list holds object 4, which is both the signature field and its widget on
    // page 3. Its /V points at object 5, the signature dictionary.
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    pdf.obj(4, "<< /FT /Sig /T (" + field_name +
                   ") /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R >>");
    pdf.obj(5, signature_dictionary(sub_filter, type, reserve));
    pdf.table("<< /Size 6 /Root 1 0 R >>");
    // The placeholder is located only after the trailer is written, because range[3] runs to the
    // end of the file.
    return placeholder_in(pdf.bytes);
}

folivant::cos::Bytes cms_sign(const TestPki& pki, const std::string& data, const fs::path& cert,
                              const std::string& options) {
    const fs::path in = pki.dir / "covered.bin";
    const fs::path out = pki.dir / "signature.der";
    write_file(in, data);
    // The old output is removed first, so a container left by an earlier call cannot be read back
    // as this one's.
    fs::remove(out);
    std::string log;
    // -binary keeps the covered bytes from being translated as text. `options` are appended last,
    // after the fixed flags.
    if (!openssl("cms -sign -binary -md sha256 -outform DER -in " + q(in) + " -signer " + q(cert) + " -inkey " +
                     q(pki.signer_key) + " -out " + q(out) + " " + options,
                 log)) {
        // A failed command records a non-fatal test failure carrying the log and yields empty
        // bytes, so the test goes on to fail its own checks.
        ADD_FAILURE() << log;
        return {};
    }
    return read_file(out);
}

folivant::cos::Bytes timestamp_token(const TestPki& pki, const std::string& data, const std::string& ess_cert_id_alg) {
    const fs::path in = pki.dir / "stamped.bin";
    const fs::path query = pki.dir / "query.tsq";
    const fs::path out = pki.dir / "token.der";
    // One config file per algorithm name, e.g. tsa-sha1.cnf, so configs for different algorithms
    // do not overwrite each other.
    const fs::path config = pki.dir / ("tsa-" + ess_cert_id_alg + ".cnf");
    write_file(in, data);
    write_file(config, tsa_config_text(pki, ess_cert_id_alg));
    fs::remove(out);
    std::string log;
    // The query asks for the authority's certificate in the reply (-cert) and carries no nonce. ||
    // skips the reply once the query fails, and both steps write into one log.
    if (!openssl("ts -query -sha256 -cert -no_nonce -data " + q(in) + " -out " + q(query), log) ||
        !openssl("ts -reply -config " + q(config) + " -queryfile " + q(query) + " -token_out -out " + q(out),
                 log)) {
        ADD_FAILURE() << log;
        return {};
    }
    return read_file(out);
}

// DER taken apart and put together again: read(b, i) gives the element at
// i as (tag, content, end), children() the elements of a content, encode()
// one element. The ContentInfo in argv[1] is split into `signed_data`'s
// parts and its one `signer`; write(parts, signer) puts them back together
// into argv[2].
constexpr const char* der_script = R"(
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
def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytes([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        out += bytes(reversed(chunk))
    return encode(0x06, out)
_, info, _ = read(open(sys.argv[1], "rb").read(), 0)
(type_tag, type_value), (_, wrapped) = children(info)
[(_, signed_data)] = children(wrapped)
parts = children(signed_data)
[(_, signer)] = children(parts[-1][1])
def write(parts, signer):
    body = b"".join(encode(t, v) for t, v in parts[:-1]) + encode(0x31, encode(0x30, signer))
    open(sys.argv[2], "wb").write(encode(0x30, encode(type_tag, type_value) + encode(0xA0, encode(0x30, body))))
)";

// The container rewritten by `script` (run after der_script, with any
// further arguments from argv[3] on); empty, with a failure, when it fails.
folivant::cos::Bytes rewritten(const TestPki& pki, folivant::cos::ByteView cms, const std::string& script,
                               const std::vector<std::string>& args = {}) {
    // The script sees these two files as argv[1] and argv[2], and the caller's extra arguments
    // from argv[3] on.
    const fs::path in = pki.dir / "before.der";
    const fs::path out = pki.dir / "after.der";
    write_file(in, cms);
    std::vector<std::string> all{in.string(), out.string()};
    all.insert(all.end(), args.begin(), args.end());
    // The caller's script is appended to der_script, so it runs with read, children, encode, oid,
    // parts, signer and write already defined. A signer set with other than one element makes the
    // unpacking raise, and the run fails.
    const auto r = run_python(std::string(der_script) + script, all);
    if (r.exit_code != 0) {
        ADD_FAILURE() << r.out;
        return {};
    }
    return read_file(out);
}

folivant::cos::Bytes with_signature_timestamp(const TestPki& pki, folivant::cos::ByteView cms,
                                              folivant::cos::ByteView token) {
    // The token goes through a file because the script reads it from argv[3].
    write_file(pki.dir / "unsigned-token.der", token);
    // The attribute is a SEQUENCE of the attribute type (given as hex DER content) and a SET
    // holding the token. It is added as a new [1] field at the end of the signer.
    return rewritten(pki, cms, R"(
token = open(sys.argv[3], "rb").read()
attribute = encode(0x30, encode(0x06, bytes.fromhex("2a864886f70d010910020e")) + encode(0x31, token))
write(parts, signer + encode(0xA1, attribute))
)",
                     {(pki.dir / "unsigned-token.der").string()});
}

folivant::cos::Bytes with_algorithms(const TestPki& pki, folivant::cos::ByteView cms, const std::string& digest,
                                     const std::string& signature) {
    // Among the signer's fields, index 2 is the digest algorithm. The signature algorithm sits at
    // 4 when a [0] signed-attributes field precedes it, otherwise at 3. oid() encodes a dotted
    // string: "1.2.840" becomes 06 03 2A 86 48.
    return rewritten(pki, cms, R"(
fields = children(signer)
fields[2] = (0x30, oid(sys.argv[3]))
at = 4 if fields[3][0] == 0xA0 else 3
fields[at] = (0x30, oid(sys.argv[4]))
write(parts, b"".join(encode(t, v) for t, v in fields))
)",
                     {digest, signature});
}

folivant::cos::Bytes with_certificate(const TestPki& pki, folivant::cos::ByteView cms, const fs::path& cert) {
    const fs::path der = pki.dir / "swapped-cert.der";
    std::string log;
    // The script parses DER, so the PEM certificate is converted first.
    if (!openssl("x509 -outform DER -in " + q(cert) + " -out " + q(der), log)) {
        ADD_FAILURE() << log;
        return {};
    }
    // Serial and issuer come from the TBS part, shifted by one when it begins with an explicit [0]
    // version. The [0] certificates field's content becomes this single certificate, and signer
    // field 1 becomes a SEQUENCE of issuer and serial.
    return rewritten(pki, cms, R"(
cert = open(sys.argv[3], "rb").read()
_, body, _ = read(cert, 0)
tbs = children(children(body)[0][1])
serial, issuer = (tbs[1], tbs[3]) if tbs[0][0] == 0xA0 else (tbs[0], tbs[2])
parts = [(t, cert if t == 0xA0 else v) for t, v in parts]
fields = children(signer)
fields[1] = (0x30, encode(*issuer) + encode(*serial))
write(parts, b"".join(encode(t, v) for t, v in fields))
)",
                     {der.string()});
}

std::string append_update(const std::string& file) {
    const std::size_t mark = file.rfind("startxref");
    // Skips the nine letters of "startxref" and one line-end byte, then takes the offset up to the
    // next newline: "startxref\n1234\n" gives "1234".
    const std::string previous = file.substr(mark + 10, file.find('\n', mark + 10) - (mark + 10));
    std::string out = file;
    const std::size_t at = out.size();
    // Object 6 follows the /Size 6 that prepare_signature's file declares. The new section lists
    // only it and links back through /Prev.
    out += "6 0 obj\n(appended after signing)\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n6 1\n" + RawPdf::entry(at, 'n') + "trailer\n<< /Size 7 /Root 1 0 R /Prev " + previous +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace fvtest
