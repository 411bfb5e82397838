#pragma once

#include <QString>

// Values that belong to the build rather than to a user: hosts of the maker's
// services, the product constant and the maker's contact data. Defaults are
// compiled in. At run time each can be overridden, in this order of strength:
//   1. setValue() from code (tests in the same process);
//   2. an environment variable TESSARO_<KEY> (key in upper case, e.g.
//      TESSARO_IPLOOKUPHOST=127.0.0.1);
//   3. the [Implementation] section of the ini file named by the environment
//      variable TESSARO_IMPLEMENTATION_INI.
class ImplementationSettings {
public:
    // Keys, as used in the ini file and (upper-cased) in the environment.
    static constexpr const char *MakerWebHost = "MakerWebHost";
    static constexpr const char *DataSheetHost = "DataSheetHost";
    static constexpr const char *IpLookupHost = "IpLookupHost";
    static constexpr const char *IpLookupPort = "IpLookupPort";
    static constexpr const char *ProbeSite = "ProbeSite";
    static constexpr const char *AnyDeskDownloadHost = "AnyDeskDownloadHost";
    static constexpr const char *CloudServerHost = "CloudServerHost";
    static constexpr const char *ProductConstant = "ProductConstant";
    static constexpr const char *MakerName = "MakerName";
    static constexpr const char *MakerAddress = "MakerAddress";
    static constexpr const char *MakerPhone = "MakerPhone";
    static constexpr const char *MakerEmail = "MakerEmail";
    static constexpr const char *DiscoveryBroadcastAddress = "DiscoveryBroadcastAddress";
    static constexpr const char *DiscoveryPort = "DiscoveryPort";

    static QString value(const char *key);
    static int intValue(const char *key);
    static QString defaultValue(const char *key);
    static void setValue(const char *key, const QString &value);
    // Drops every setValue() override.
    static void reset();

    // Convenience accessors.
    static QString makerWebHost() { return value(MakerWebHost); }
    static QString dataSheetHost() { return value(DataSheetHost); }
    static QString ipLookupHost() { return value(IpLookupHost); }
    static int ipLookupPort() { return intValue(IpLookupPort); }
    static QString probeSite() { return value(ProbeSite); }
    static QString anyDeskDownloadHost() { return value(AnyDeskDownloadHost); }
    static QString cloudServerHost() { return value(CloudServerHost); }
    static QString productConstant() { return value(ProductConstant); }
    static QString discoveryBroadcastAddress() { return value(DiscoveryBroadcastAddress); }
    static int discoveryPort() { return intValue(DiscoveryPort); }
};
