// The JSON body of a patient's creation or update, in each charset a device may name: read, or refused
// with the documented errors.

#include <cstdint>
#include <exception>
#include <string>

#include "src/core/errors/invalid_argument_error.hpp"
#include "src/core/util/json.hpp"
#include "src/features/api_server/application/routes/patient_names.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const contentTypes[] = {"application/json", "application/json; charset=utf-8",
                                               "application/json; charset=ISO-8859-1",
                                               "application/json; charset=us-ascii", "text/plain; charset=x"};
    quorvel::HttpRequest request;
    request.method = "POST";
    request.headers = {{"Content-Type", contentTypes[data[0] % std::size(contentTypes)]}};
    request.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        (void)quorvel::readPatientNames(request);
    } catch (const quorvel::InvalidArgumentError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
