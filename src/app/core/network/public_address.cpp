#include "core/network/public_address.h"

#include <QHostAddress>
#include <algorithm>
#include <array>
#include <cstdint>

namespace norvane {

namespace {

struct Ipv4Range {
    quint32 first;
    int prefix;
};

constexpr quint32 ipv4(quint32 a, quint32 b, quint32 c, quint32 d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Every IPv4 block that is not the public internet.
constexpr std::array<Ipv4Range, 14> nonPublicIpv4{{
    {ipv4(0, 0, 0, 0), 8},       // "this network", the unspecified address
    {ipv4(10, 0, 0, 0), 8},      // private
    {ipv4(100, 64, 0, 0), 10},   // shared address space (CGNAT)
    {ipv4(127, 0, 0, 0), 8},     // loopback
    {ipv4(169, 254, 0, 0), 16},  // link-local (cloud metadata services)
    {ipv4(172, 16, 0, 0), 12},   // private
    {ipv4(192, 0, 0, 0), 24},    // IETF protocol assignments
    {ipv4(192, 0, 2, 0), 24},    // documentation
    {ipv4(192, 168, 0, 0), 16},  // private
    {ipv4(198, 18, 0, 0), 15},   // benchmarking
    {ipv4(198, 51, 100, 0), 24}, // documentation
    {ipv4(203, 0, 113, 0), 24},  // documentation
    {ipv4(224, 0, 0, 0), 4},     // multicast
    {ipv4(240, 0, 0, 0), 4},     // reserved, and the broadcast address
}};

bool isPublicIpv4(quint32 address) {
    return std::none_of(nonPublicIpv4.begin(), nonPublicIpv4.end(), [address](Ipv4Range range) {
        const quint32 mask = ~quint32(0) << (32 - range.prefix);
        return (address & mask) == range.first;
    });
}

quint32 ipv4At(const Q_IPV6ADDR& bytes, int offset, bool inverted = false) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return inverted ? ~value : value;
}

bool startsWith(const Q_IPV6ADDR& bytes, std::initializer_list<quint8> prefix) {
    int i = 0;
    return std::all_of(prefix.begin(), prefix.end(),
                       [&bytes, &i](quint8 byte) { return bytes[i++] == byte; });
}

bool isPublicIpv6(const Q_IPV6ADDR& bytes) {
    // ::/96 (unspecified, loopback, the old IPv4-compatible form) and ::ffff:0:0/96.
    if (startsWith(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) {
        const bool mapped = bytes[10] == 0xff && bytes[11] == 0xff;
        return mapped && isPublicIpv4(ipv4At(bytes, 12));
    }
    // NAT64, well-known prefix 64:ff9b::/96; its local-use block 64:ff9b:1::/48 is not public.
    if (startsWith(bytes, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) {
        return isPublicIpv4(ipv4At(bytes, 12));
    }
    // Only global unicast (2000::/3) is public; that excludes unique local fc00::/7,
    // link-local fe80::/10, site-local fec0::/10 and multicast ff00::/8.
    if ((bytes[0] & 0xe0) != 0x20) {
        return false;
    }
    if (startsWith(bytes, {0x20, 0x01, 0x0d, 0xb8})) { // documentation
        return false;
    }
    if (startsWith(bytes, {0x20, 0x02})) { // 6to4: the IPv4 address follows the prefix
        return isPublicIpv4(ipv4At(bytes, 2));
    }
    if (startsWith(bytes, {0x20, 0x01, 0x00, 0x00})) { // Teredo: the client's, inverted
        return isPublicIpv4(ipv4At(bytes, 12, true));
    }
    return true;
}

} // namespace

bool isPublicAddress(const QHostAddress& address) {
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isPublicIpv4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isPublicIpv6(address.toIPv6Address());
    default:
        return false;
    }
}

} // namespace norvane
