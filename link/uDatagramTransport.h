// uDatagramTransport: the datagram transport under the controller link.
//
// The link needs five things of its transport: to be bound to one network adapter,
// to send one datagram to an address and port, to say that datagrams are pending,
// to hand them over one at a time with their source address, and to drop the stale
// ones. The program uses the UDP socket (TUdpTransport); tests can put an in-memory
// peer in its place. Everything runs on the thread that owns the link: the pending
// notification is delivered by that thread's event loop, so the link's wait sees it.
#pragma once

#include "link/uEthernetUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct TDatagram {
  std::vector<std::uint8_t> Bytes;
  std::string PeerIP;  // dotted IPv4 address of the sender
};

class TDatagramTransport {
public:
  // Datagrams longer than this are dropped: no frame is half as long.
  static constexpr std::size_t MaxDatagramSize = 2048;

  virtual ~TDatagramTransport() = default;

  // Binds to the adapter's address (the port is the system's choice) and starts
  // receiving; false when that fails. Open again rebinds.
  virtual bool Open(const TEthernetAdapterInfo &Adapter) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // 0 while closed.
  virtual std::uint16_t LocalPort() const = 0;
  // Sends one datagram. Errors are swallowed: the exchange then times out.
  virtual void Send(std::span<const std::uint8_t> Bytes, const std::string &Address, std::uint16_t Port) = 0;
  virtual bool HasPending() const = 0;
  // Takes the next pending datagram. False when it was dropped instead (longer than
  // MaxDatagramSize, or not meant for the adapter) or none was pending.
  virtual bool Receive(TDatagram &Datagram) = 0;
  // Drops up to Max pending datagrams unread.
  virtual void DropPending(int Max) = 0;

  // Called from the owning thread's event loop whenever datagrams are pending.
  void SetOnPending(std::function<void()> Handler) { fOnPending = std::move(Handler); }

protected:
  void NotifyPending() {
    if (fOnPending) fOnPending();
  }

private:
  std::function<void()> fOnPending;
};
