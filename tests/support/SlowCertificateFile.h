#pragma once

// A certificate file that keeps the trust store loading for seconds: named in
// SSL_CERT_FILE, it makes a quit at start land inside the trust-store warm-up.

#include "support/TestCertificates.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace tarn::testing {

// Writes `copies` copies of one self-signed certificate to `file`; the store
// parses each of them.
inline void writeSlowCertificateFile(const std::filesystem::path& file, int copies = 20000) {
    const std::string pem = ServerCertificate::selfSigned({"slow.invalid"}, {}).certificatePEM;
    std::ofstream out(file, std::ios::binary);
    for (int copy = 0; copy < copies; ++copy)
        out << pem;
}

} // namespace tarn::testing
