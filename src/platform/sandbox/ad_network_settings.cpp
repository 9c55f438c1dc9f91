// The sandbox network's settings file (data/ad_network.json): expiry, banner refresh and
// frequency caps over the defaults of AdNetworkSettings, read strictly.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/sandbox/ad_network.h"

namespace snow::sandbox {

namespace {

// Every refusal leaves through here as one line, such as "data/ad_network.json:
// /banner_refresh_seconds: expected 0 to 10000000 seconds". It does not return, so a caller may
// use the value it has just tested without an else.
[[noreturn]] void bad(const std::string& path, const std::string& where, const std::string& what) {
    throw std::runtime_error(path + ": " + where + ": " + what);
}

// Zero passes, because it means "never" for expiry and banner refresh; a cap, which needs a real
// window, refuses it itself.
double seconds_at(const nlohmann::json& j, const std::string& path, const std::string& where) {
    if (!j.is_number()) bad(path, where, "expected a number of seconds");
    const double v = j.get<double>();
    // Written as !(v >= 0) so that a NaN would be refused too, which v < 0 would let through.
    if (!(v >= 0) || v > 1e7) bad(path, where, "expected 0 to 10000000 seconds");
    return v;
}

}  // namespace

// Merges the file over what `settings` already holds: a key that is absent leaves its setting
// alone. `settings` must not be null.
void parse_ad_network_settings(std::string_view text, const std::string& path,
                               AdNetworkSettings* settings) {
    // With exceptions turned off, a syntax error gives a discarded value, which becomes the
    // one-line error below instead of the library's own exception.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) bad(path, "/", "not JSON");
    if (!j.is_object()) bad(path, "/", "expected an object");
    AdNetworkSettings s = *settings;  // nothing changes unless the whole file reads
    for (const auto& [key, value] : j.items()) {
        const std::string where = "/" + key;
        if (key == "expiry_seconds") {
            if (!value.is_object()) bad(path, where, "expected an object of formats");
            for (const auto& [name, v] : value.items()) {
                const auto f = format_from_string(name);
                if (!f || *f == ads::Format::banner)
                    bad(path, where + "/" + name,
                        "expected interstitial, rewarded, rewarded_interstitial or app_open");
                // Replaces the named format's entry alone: {"app_open": 7200} leaves the other
                // formats as they came in.
                s.expiry_seconds[static_cast<std::size_t>(*f)] =
                    seconds_at(v, path, where + "/" + name);
            }
        } else if (key == "banner_refresh_seconds") {
            s.banner_refresh_seconds = seconds_at(value, path, where);
        } else if (key == "frequency_caps") {
            if (!value.is_array()) bad(path, where, "expected a list of caps");
            // The list replaces the caps that were there rather than adding to them, so an empty
            // list removes them.
            s.caps.clear();
            for (std::size_t i = 0; i < value.size(); ++i) {
                const auto& c = value[i];
                const std::string at = where + "/" + std::to_string(i);
                if (!c.is_object())
                    bad(path, at, "expected {\"unit\", \"impressions\", \"per_seconds\"}");
                FrequencyCap cap;
                // Members may come in any order. Without "impressions" or "per_seconds" the
                // defaults of FrequencyCap stand, 1 impression in 60 seconds; "unit" has no usable
                // default and is checked after the loop.
                for (const auto& [member, v] : c.items()) {
                    if (member == "unit") {
                        if (!v.is_string() || !well_formed_unit_id(v.get<std::string>()))
                            bad(path, at + "/unit",
                                "expected an ad-unit id (ca-app-pub-NNNNNNNNNNNNNNNN/NNNNNNNNNN)");
                        cap.unit_id = v.get<std::string>();
                    } else if (member == "impressions") {
                        // The integer test refuses 2.5 instead of cutting it to 2, and the range
                        // is checked as long long so that the narrowing to int below cannot
                        // overflow.
                        if (!v.is_number_integer() || v.get<long long>() < 1 ||
                            v.get<long long>() > 1000000)
                            bad(path, at + "/impressions",
                                "expected a whole number from 1 to 1000000");
                        cap.impressions = v.get<int>();
                    } else if (member == "per_seconds") {
                        cap.per_seconds = seconds_at(v, path, at + "/per_seconds");
                        if (cap.per_seconds <= 0)
                            bad(path, at + "/per_seconds", "expected more than 0 seconds");
                    } else {
                        bad(path, at + "/" + member, "unknown member");
                    }
                }
                if (cap.unit_id.empty()) bad(path, at, "a cap names its \"unit\"");
                s.caps.push_back(std::move(cap));
            }
        } else if (key == "format") {
            // The key is optional, but a wrong value is refused; a value that is not a string
            // simply compares unequal.
            if (value != "snowhaul-ad-network")
                bad(path, where, "expected \"snowhaul-ad-network\"");
        } else if (key != "comment") {
            // Refused rather than skipped, so that a misspelt key does not quietly leave a default
            // in force. "comment" may hold anything.
            bad(path, where, "unknown member");
        }
    }
    *settings = std::move(s);
}

// A missing file returns with `settings` untouched; any other failure to read, unlike a missing
// file, throws.
void load_ad_network_settings(const std::string& path, AdNetworkSettings* settings) {
    const FileText file = read_regular_file(path, 65536);
    if (file.state == FileText::State::missing) return;
    if (file.state != FileText::State::read) throw std::runtime_error(path + ": " + file.error);
    parse_ad_network_settings(file.text, path, settings);
}

}  // namespace snow::sandbox
