/*
 * Builds two separate chains of authority and server certificate in memory, then writes the PEM
 * files a test server and client load. NewKey and NewCert do the OpenSSL work, Check turns a
 * failure into an exception, and unique_ptr frees keys and certificates on that path too. An
 * authority has to exist before the certificate it signs. The authorities' private keys are never
 * saved, so nothing more can be signed once the constructor returns.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("TTestCertificates: ") + what);
}

TKey NewKey()
{
    TKey key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Check(key != nullptr, "key generation failed");
    return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    // The context tells OpenSSL which certificates the value refers to: "hash" is computed from
    // the subject's public key and "keyid" is taken from the issuer's key identifier. Both must
    // therefore be in place before this call.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension failed");
    X509_EXTENSION_free(ext);
}

// issuer == nullptr: a self-signed authority.
TCert NewCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    TCert cert(X509_new(), X509_free);
    Check(cert != nullptr, "X509_new failed");
    X509 *c = cert.get();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    // Valid from an hour ago, which tolerates a clock slightly behind, until seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 7L * 24 * 3600);
    X509_set_pubkey(c, key);
    // This pointer belongs to the certificate: adding an entry changes the subject in place, and
    // it must not be freed.
    X509_NAME *name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1,
                               -1, 0);
    // An authority names itself as issuer, so its subject has to be filled in by now.
    X509 *signer = issuer ? issuer : c;
    X509_set_issuer_name(c, X509_get_subject_name(signer));
    if (!issuer) {
        AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(c, c, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients match an address against an IP entry here, not against a DNS entry or the common
        // name.
        AddExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(c, signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers all fields and extensions, so it comes last. X509_sign returns the
    // signature's length, hence the test for more than 0.
    Check(X509_sign(c, issuer ? issuerKey : key, EVP_sha256()) > 0, "signing failed");
    return cert;
}

// Writes the certificate when there is one, otherwise the key, unencrypted because no cipher is
// given.
void Save(const QString &fileName, X509 *cert, EVP_PKEY *key)
{
    FILE *f = std::fopen(fileName.toLocal8Bit().constData(), "w");
    Check(f != nullptr, "cannot write a file");
    const bool ok = cert ? PEM_write_X509(f, cert) == 1
                         : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closed before Check, which may throw and would leave the file open.
    std::fclose(f);
    Check(ok, "PEM write failed");
}

} // namespace

TTestCertificates::TTestCertificates()
{
    Check(dir_.isValid(), "no temporary folder");
    TKey caKey = NewKey();
    TCert ca = NewCert(caKey.get(), "HAVRIK test CA", nullptr, nullptr, 1);
    TKey serverKey = NewKey();
    TCert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
    TKey rogueCaKey = NewKey();
    // Same name and serial as the first authority but another key, so a client can tell the two
    // apart only by checking keys and signatures, not names.
    TCert rogueCa = NewCert(rogueCaKey.get(), "HAVRIK test CA", nullptr, nullptr, 1);
    TKey rogueKey = NewKey();
    TCert rogue = NewCert(rogueKey.get(), "127.0.0.1", rogueCa.get(), rogueCaKey.get(), 2);
    Save(CaFile(), ca.get(), nullptr);
    Save(ServerCertFile(), server.get(), nullptr);
    Save(ServerKeyFile(), nullptr, serverKey.get());
    Save(RogueCertFile(), rogue.get(), nullptr);
    Save(RogueKeyFile(), nullptr, rogueKey.get());
}
