#pragma once

class QHostAddress;

namespace norvane {

// Whether an address is one of the public internet: not loopback, private (RFC 1918,
// IPv6 unique local), link-local, shared (CGNAT), multicast, unspecified, broadcast,
// reserved or set aside for documentation, in IPv4 or IPv6. An IPv6 address that
// carries an IPv4 one (mapped, NAT64, 6to4, Teredo) is judged by the address it carries.
bool isPublicAddress(const QHostAddress& address);

} // namespace norvane
