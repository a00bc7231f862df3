#pragma once

#include <string>

namespace korvent::soap {

/// @brief A SOAP 1.1 client of one service. This declares what the web-service base reads of it:
/// the texts of the last request sent and of the last answer received (both writable, so a
/// client can put an earlier exchange back after a re-query).
class SoapClient
{
public:
    virtual ~SoapClient() = default;

    std::string xml_request;
    std::string xml_response;
};

} // namespace korvent::soap
