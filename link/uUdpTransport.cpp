#include "link/uUdpTransport.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

TUdpTransport::TUdpTransport() : fSocket(std::make_unique<QUdpSocket>()) {
  QObject::connect(fSocket.get(), &QUdpSocket::readyRead, [this] { NotifyPending(); });
}

TUdpTransport::~TUdpTransport() { fSocket->close(); }

bool TUdpTransport::Open(const TEthernetAdapterInfo &Adapter) {
  fSocket->close();
  fLocalAddress = QHostAddress(QString::fromStdString(Adapter.IPAddress()));
  fBroadcastAddress = QHostAddress(QString::fromStdString(Adapter.BroadcastAddress()));
  // An adapter the system does not know by that name (or one without an address)
  // keeps the plain binding to its address.
  fAdapterIndex = QNetworkInterface::interfaceIndexFromName(QString::fromStdString(Adapter.ID()));
  if (fLocalAddress.protocol() != QAbstractSocket::IPv4Protocol || fLocalAddress == QHostAddress::AnyIPv4)
    fAdapterIndex = 0;
  fSocket->bind(fAdapterIndex > 0 ? QHostAddress(QHostAddress::AnyIPv4) : fLocalAddress, 0);
  return IsOpen();
}

void TUdpTransport::Close() { fSocket->close(); }

bool TUdpTransport::IsOpen() const { return fSocket->state() == QAbstractSocket::BoundState; }

std::uint16_t TUdpTransport::LocalPort() const { return IsOpen() ? fSocket->localPort() : 0; }

bool TUdpTransport::ForOurAdapter(const QNetworkDatagram &Datagram) const {
  if (fAdapterIndex <= 0) return true;  // the socket is bound to the adapter's address
  const QHostAddress to(Datagram.destinationAddress().toIPv4Address());
  if (to == fLocalAddress) return true;  // as a socket bound to it would take, whatever the interface
  if (Datagram.interfaceIndex() != static_cast<uint>(fAdapterIndex)) return false;
  return to == QHostAddress(QHostAddress::Broadcast) || to == fBroadcastAddress;
}

void TUdpTransport::Send(std::span<const std::uint8_t> Bytes, const std::string &Address, std::uint16_t Port) {
  if (!IsOpen()) return;
  if (Address != fDestinationText) {
    fDestinationText = Address;
    fDestination = QHostAddress(QString::fromStdString(Address));
  }
  if (fDestination.isNull()) return;
  if (fAdapterIndex <= 0) {
    fSocket->writeDatagram(reinterpret_cast<const char *>(Bytes.data()), static_cast<qint64>(Bytes.size()),
                           fDestination, Port);
    return;
  }
  // The wildcard socket has no address of its own: the datagram names the adapter's
  // address as its source, so that it leaves exactly as from a socket bound to it
  // (the source also picks the interface of a limited broadcast).
  bool isIPv4 = false;
  const quint32 destinationIPv4 = fDestination.toIPv4Address(&isIPv4);
  if (!isIPv4) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(Port);
  to.sin_addr.s_addr = htonl(destinationIPv4);
  iovec data{const_cast<std::uint8_t *>(Bytes.data()), Bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr *header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo source{};
  source.ipi_spec_dst.s_addr = htonl(fLocalAddress.toIPv4Address());
  std::memcpy(CMSG_DATA(header), &source, sizeof source);
  ::sendmsg(static_cast<int>(fSocket->socketDescriptor()), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool TUdpTransport::HasPending() const { return IsOpen() && fSocket->hasPendingDatagrams(); }

bool TUdpTransport::Receive(TDatagram &Datagram) {
  // No second look for a pending datagram (a system call each): the caller has just
  // asked, and an empty socket gives an invalid datagram anyway.
  if (!IsOpen()) return false;
  // One byte more than the largest datagram taken tells a longer one apart.
  const QNetworkDatagram datagram = fSocket->receiveDatagram(MaxDatagramSize + 1);
  if (!datagram.isValid()) return false;
  const QByteArray &bytes = datagram.data();
  if (static_cast<std::size_t>(bytes.size()) > MaxDatagramSize) return false;  // longer than any frame
  // On the wildcard socket: a datagram for another interface or address of this computer.
  if (!ForOurAdapter(datagram)) return false;
  const QHostAddress peer = datagram.senderAddress();
  bool isIPv4 = false;
  const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
  Datagram.PeerIP = isIPv4 ? QHostAddress(ipv4).toString().toStdString() : peer.toString().toStdString();
  Datagram.Bytes.assign(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                        reinterpret_cast<const std::uint8_t *>(bytes.constData()) + bytes.size());
  return true;
}

void TUdpTransport::DropPending(int Max) {
  for (int n = 0; n < Max && HasPending(); ++n) fSocket->readDatagram(nullptr, 0);
}
