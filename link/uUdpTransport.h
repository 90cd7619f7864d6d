// uUdpTransport: the link's datagram transport on a UDP socket bound to one adapter.
#pragma once

#include "link/uDatagramTransport.h"

#include <QHostAddress>

#include <memory>

class QNetworkDatagram;
class QUdpSocket;

class TUdpTransport final : public TDatagramTransport {
public:
  TUdpTransport();
  ~TUdpTransport() override;
  TUdpTransport(const TUdpTransport &) = delete;
  TUdpTransport &operator=(const TUdpTransport &) = delete;

  bool Open(const TEthernetAdapterInfo &Adapter) override;
  void Close() override;
  bool IsOpen() const override;
  std::uint16_t LocalPort() const override;
  void Send(std::span<const std::uint8_t> Bytes, const std::string &Address, std::uint16_t Port) override;
  bool HasPending() const override;
  bool Receive(TDatagram &Datagram) override;
  void DropPending(int Max) override;

private:
  // Whether a received datagram is for this adapter: addressed to the adapter's own
  // address, or a broadcast that arrived on the adapter.
  bool ForOurAdapter(const QNetworkDatagram &Datagram) const;

  std::unique_ptr<QUdpSocket> fSocket;
  // A socket bound to the adapter's own address never receives a datagram sent to
  // the broadcast address, so a controller that answers by broadcast (as devices do
  // for a panel outside their subnet) would never be heard. When the adapter's
  // interface is known (fAdapterIndex > 0) the socket is bound to the wildcard
  // address instead: ForOurAdapter keeps only what the adapter's address or its
  // broadcast brought, and datagrams are still sent from fLocalAddress.
  QHostAddress fLocalAddress;
  QHostAddress fBroadcastAddress;
  int fAdapterIndex = 0;
  std::string fDestinationText;  // the last destination, and its parsed form
  QHostAddress fDestination;
};
