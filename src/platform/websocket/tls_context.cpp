// The host's TLS certificate and key for https and wss, loaded once at start and checked to
// belong together.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/websocket/web_side.h"

namespace korva::web_side {

std::optional<asio::ssl::context> tlsContextFor(const WebServerOptions& options) {
  if (!options.tlsCertificate && !options.tlsKey) return std::nullopt;
  if (!options.tlsCertificate || !options.tlsKey) {
    throw std::runtime_error("a TLS certificate and its key go together: give both or neither");
  }
  const auto& certificate = *options.tlsCertificate;
  const auto& key = *options.tlsKey;
  asio::ssl::context context{asio::ssl::context::tls_server};
  context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                      asio::ssl::context::no_tlsv1_1);
  const auto load = [](const std::filesystem::path& file, std::string_view what, auto&& use) {
    // Said as what it is, so a folder given by mistake is not called missing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    const std::string refused = "cannot load the TLS " + std::string{what} + " " + file.string();
    if (status.type() == std::filesystem::file_type::not_found) {
      throw std::runtime_error(refused + ": no such file");
    }
    if (error) throw std::runtime_error(refused + ": " + error.message());
    if (std::filesystem::is_directory(status)) {
      throw std::runtime_error(refused + ": it is a folder, not a file");
    }
    if (!std::filesystem::is_regular_file(status)) {
      throw std::runtime_error(refused + ": not a regular file");
    }
    beast::error_code failed;
    use(file.string(), failed);
    if (failed) throw std::runtime_error(refused + ": " + failed.message());
  };
  load(certificate, "certificate", [&](const std::string& file, beast::error_code& error) {
    context.use_certificate_chain_file(file, error);
  });
  load(key, "key", [&](const std::string& file, beast::error_code& error) {
    context.use_private_key_file(file, asio::ssl::context::pem, error);
  });
  if (SSL_CTX_check_private_key(context.native_handle()) != 1) {
    throw std::runtime_error("the TLS key " + key.string() + " is not the key of the certificate " +
                             certificate.string());
  }
  return context;
}

}  // namespace korva::web_side
