/*
 * Runs request/answer exchanges with the controller over a datagram transport, and builds the
 * status, memory, variable and allocation-file operations on top of them. Each operation lays out
 * its request data, Exchange frames it, and SendAndWait sends it up to the given number of tries,
 * running a local event loop in WaitForAnswer until the timer, an accepted answer or Cancel ends
 * it. Incoming datagrams reach UDPReadHandler through the transport's pending callback, are
 * filtered by fControllerIP and fed to HandleDatagram, which stores the answer data in fAnswerData
 * that DecodeAnswer later copies out. The transport must be opened first; Connect then learns the
 * controller's address, and ReadAlc records the transfer date that CheckDateNotChanged compares
 * against.
 */
#include "link/uCommunication.h"

#include "link/uUdpTransport.h"
#include "model/uRuredVars.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// With QtWarningMsg as the default level, the qCInfo messages below stay silent unless the
// category is enabled by logging rules.
Q_LOGGING_CATEGORY(lcLink, "duradez.link", QtWarningMsg)

constexpr const char *BroadcastFallback = "255.255.255.255";
constexpr int HeaderReadRepeats = 5;
constexpr int StatusReadRepeats = 5;
// Code memory is addressed in segments of this many bytes: ReadToStream and SendStream turn a byte
// address into a segment number by dividing by it.
constexpr std::int32_t SegmentSize = 256;
// Datagrams handled per receive notification, and stale ones dropped before an
// exchange at most (more than a socket's receive buffer holds of small frames).
constexpr int DatagramsPerBatch = 64;
constexpr int MaxStaleDatagrams = 4096;

// Writes the low 16 bits, low byte first: 0x1234 gives 0x34 then 0x12. Higher bits are dropped.
void PutU16(std::vector<std::uint8_t> &Out, std::uint32_t Value) {
  Out.push_back(static_cast<std::uint8_t>(Value & 0xFF));
  Out.push_back(static_cast<std::uint8_t>((Value >> 8) & 0xFF));
}

// Writes Width bytes, low byte first: 0x01020304 with Width 2 gives 0x04 0x03. A Width of 0 writes
// nothing.
void PutLE(std::vector<std::uint8_t> &Out, std::uint32_t Value, int Width) {
  for (int i = 0; i < Width; ++i) Out.push_back(static_cast<std::uint8_t>((Value >> (8 * i)) & 0xFF));
}

// Walks from the highest byte down, so bytes 0x04 0x03 with Width 2 give 0x0304. There is no sign
// extension: a 2-byte 0xFFFF comes back as 65535.
std::uint32_t GetLE(const std::uint8_t *Data, int Width) {
  std::uint32_t value = 0;
  for (int i = Width - 1; i >= 0; --i) value = (value << 8) | Data[i];
  return value;
}

// Lays out the request data of ReadRandom / WriteRandom without the values.
bool RandomRequest(std::int32_t c1, std::int32_t c2, std::int32_t c4, std::span<const std::uint16_t> Addresses,
                   std::vector<std::uint8_t> &Out, std::size_t &ValueBytes) {
  // Each count must fit the 16-bit field PutU16 writes for it.
  if (c1 < 0 || c2 < 0 || c4 < 0 || c1 > 0xFFFF || c2 > 0xFFFF || c4 > 0xFFFF) return false;
  // Summed as size_t so three counts of up to 0xFFFF cannot overflow.
  const std::size_t count = static_cast<std::size_t>(c1) + static_cast<std::size_t>(c2) + static_cast<std::size_t>(c4);
  if (Addresses.size() < count) return false;
  // Example: c1 = 2, c2 = 1, c4 = 3 gives 2 + 2 + 12 = 16 value bytes for 6 addresses.
  ValueBytes = static_cast<std::size_t>(c1) + 2 * static_cast<std::size_t>(c2) + 4 * static_cast<std::size_t>(c4);
  // Layout: the three counts, then the first count addresses, all 2 bytes each; any addresses
  // beyond count are ignored.
  Out.clear();
  PutU16(Out, static_cast<std::uint32_t>(c1));
  PutU16(Out, static_cast<std::uint32_t>(c2));
  PutU16(Out, static_cast<std::uint32_t>(c4));
  for (std::size_t i = 0; i < count; ++i) PutU16(Out, Addresses[i]);
  return true;
}

// The variables of one size class, in list order.
std::vector<TRuredVar *> VarsOfWidth(TRuredVarList &List, int Width) {
  // Null items are skipped, and a variable whose width is not the one asked for lands in no list;
  // ReadVars and WriteVars therefore leave out every type wider than 0 but not 1, 2 or 4, as well
  // as width 0.
  std::vector<TRuredVar *> vars;
  for (int i = 0; i < List.Count(); ++i)
    if (TRuredVar *v = List.Items(i); v && VarTypWidth(v->Typ()) == Width) vars.push_back(v);
  return vars;
}

}  // namespace

TCommunicator::TCommunicator(QObject *parent) : TCommunicator(std::make_unique<TUdpTransport>(), parent) {}

TCommunicator::TCommunicator(std::unique_ptr<TDatagramTransport> Transport, QObject *parent)
    : QObject(parent), fUDPDriver(std::move(Transport)), fWaitTimer(std::make_unique<QTimer>()) {
  // The transport calls this whenever datagrams are pending; the transport is a member, so it
  // cannot outlive the captured this.
  fUDPDriver->SetOnPending([this] { UDPReadHandler(); });
  fWaitTimer->setSingleShot(true);
  // A precise timer keeps each attempt close to AnswerTimeoutMs.
  fWaitTimer->setTimerType(Qt::PreciseTimer);
  // A timeout ends the wait through EndWait, which sets csREADY, so WaitForAnswer treats it as a
  // regular end and returns false because fTimedOut is set.
  connect(fWaitTimer.get(), &QTimer::timeout, this, [this] {
    fTimedOut = true;
    EndWait();
  });
  // A quit request while an exchange waits ends the wait; later waits see the same.
  if (auto *app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TCommunicator::Cancel);
}

TCommunicator::~TCommunicator() {
  // Leaves a wait under way before the transport it listens to is closed.
  if (fWaitLoop) fWaitLoop->quit();
  if (fUDPDriver) fUDPDriver->Close();
}

// ---------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------

bool TCommunicator::Open(const std::string &EthAdapterID) {
  if (!fUDPDriver) return Fail(leOpenFailed);
  // Closing first lets a second Open move the link to another adapter.
  fUDPDriver->Close();
  // An empty ID picks the default adapter.
  const bool found = EthAdapterID.empty() ? fEthAdapter.GetDefault() : fEthAdapter.SetByID(EthAdapterID);
  if (!found || !fUDPDriver->Open(fEthAdapter)) return Fail(leOpenFailed);
  // Only fLastError is cleared; fErrorMsg keeps whatever text an earlier operation left.
  fLastError = leNone;
  return true;
}

void TCommunicator::Close() {
  if (fUDPDriver) fUDPDriver->Close();
}

bool TCommunicator::IsOpen() const { return fUDPDriver && fUDPDriver->IsOpen(); }

std::uint16_t TCommunicator::LocalPort() const { return fUDPDriver ? fUDPDriver->LocalPort() : 0; }

bool TCommunicator::Connect() {
  // The ping finds the controller, by broadcast or at a static address: whoever
  // answers it first is taken to be the controller, so any source is accepted here.
  fControllerIP.clear();
  if (!Ping()) return false;
  // Later requests go straight to the answering address instead of to the broadcast address.
  fRuredIP = fLastIP;
  fControllerIP = fLastIP;
  return true;
}

void TCommunicator::ApplyRuredStaticIP(const std::string &Value) {
  fRuredStaticIP = Value;
  fControllerIP.clear();  // pointed elsewhere: the next Connect learns the controller again
  std::string host;
  std::int32_t port = -1;
  // When SplitHostPort rejects the value, the whole text is taken as host on the default port; an
  // empty value empties fRuredIP, so requests are broadcast again.
  if (!SplitHostPort(Value, host, port)) {
    host = Value;
    port = DefaultRuredPort;
  }
  fRuredIP = host;
  // SplitHostPort may leave the port at -1, which also means the default port.
  fRuredPort = port < 0 ? DefaultRuredPort : port;
}

std::string TCommunicator::DestinationAddress() const {
  // A known controller address always wins over broadcast.
  if (!fRuredIP.empty()) return fRuredIP;
  const std::string &broadcast = fEthAdapter.BroadcastAddress();
  // An adapter without a usable broadcast address falls back to the limited broadcast address.
  if (!IsValidIP(broadcast) || broadcast == "0.0.0.0") return BroadcastFallback;
  return broadcast;
}

bool TCommunicator::SendCommand(std::uint8_t Command) { return Exchange(Command, {}); }

void TCommunicator::Cancel() {
  // Outside an exchange nothing is recorded, so a stray Cancel cannot abort the next exchange.
  if (!fInExchange) return;
  // Stops the attempt loop in SendAndWait; quitting the loop leaves fCommState at csWAITING or
  // csRECEIVING, which WaitForAnswer reads as an outside end.
  fAborted = true;
  if (fWaitLoop) fWaitLoop->quit();
}

// Returns false so callers can write "return ok || Fail(...)"; fErrorMsg is left as it was.
bool TCommunicator::Fail(TLinkError Error) {
  fLastError = Error;
  return false;
}

bool TCommunicator::Fail(TLinkError Error, const std::string &Message) {
  fErrorMsg = Message;
  return Fail(Error);
}

bool TCommunicator::Exchange(std::uint8_t Command, std::span<const std::uint8_t> Data) {
  // Data longer than RizarMaxData is refused before any framing.
  if (Data.size() > static_cast<std::size_t>(RizarMaxData)) return Fail(leInvalidRequest);
  // The data is copied to the start of a zeroed buffer and BuildFrame frames it in place; length
  // goes in as the data size and is what SendAndWait then sends as the frame length.
  std::array<std::uint8_t, RizarMaxFrame> frame{};
  std::copy(Data.begin(), Data.end(), frame.begin());
  std::uint16_t length = static_cast<std::uint16_t>(Data.size());
  if (!BuildFrame(OwnNAD, fRuredNAD, Command, md_REQ, 0, frame, length, fPasswordCRC)) return Fail(leInvalidRequest);
  return SendAndWait(frame.data(), length, AttemptsPerExchange);
}

bool TCommunicator::SendAndWait(const std::uint8_t *Frame, std::uint16_t Length, int Tries) {
  // A timer or input handler that runs during a wait must not start a second exchange:
  // it would reset the state of the one under way.
  if (fInExchange) return Fail(leBusy);
  fInExchange = true;
  // An abort from the previous exchange must not stop this one.
  fAborted = false;
  // Datagrams that arrived while no exchange was under way are stale.
  DiscardPendingDatagrams();
  bool result = false;
  // Every attempt resends the same frame; with 3 tries and no answer the exchange lasts about 3 ×
  // 501 ms.
  for (int attempt = 0; attempt < Tries && !result && !fAborted; ++attempt) {
    SendFrame(Frame, Length);
    result = WaitForAnswer(AnswerTimeoutMs);
  }
  fInExchange = false;
  // Exactly one outcome is recorded: success, cancel, or the result of the last attempt.
  if (result)
    fLastError = leNone;
  else if (fAborted)
    fLastError = leCancelled;
  else  // the last attempt decides: it timed out, or a negative answer ended it
    fLastError = fTimedOut ? leNoAnswer : leRefused;
  // Only failures that were not cancelled are logged.
  if (!result && !fAborted && Tries > 0) {
    const QString command = QStringLiteral("0x%1").arg(Length > 14 ? Frame[14] : 0, 2, 16, QLatin1Char('0'));
    if (fLastError == leNoAnswer)
      qCInfo(lcLink).noquote() << QStringLiteral("Command %1 to %2 got no answer after %3 tries.")
                                      .arg(command, QString::fromStdString(fDestinationText))
                                      .arg(Tries);
    else {
      // DirectionName may return null for a code it does not know; the text then says so.
      const char *name = DirectionName(fResponseErrorCode);
      qCInfo(lcLink).noquote() << QStringLiteral("The controller refused command %1 with %2 (direction %3).")
                                      .arg(command, QString::fromLatin1(name ? name : "an unknown direction"))
                                      .arg(int(fResponseErrorCode));
    }
  }
  return result;
}

void TCommunicator::SendFrame(const std::uint8_t *Frame, std::uint16_t Length) {
  // Send errors are swallowed: the attempt then simply times out.
  if (!IsOpen() || fRuredPort <= 0 || fRuredPort > 0xFFFF) return;
  // Kept for the failure message in SendAndWait.
  fDestinationText = DestinationAddress();
  fUDPDriver->Send(std::span<const std::uint8_t>(Frame, Length), fDestinationText,
                   static_cast<std::uint16_t>(fRuredPort));
}

bool TCommunicator::WaitForAnswer(int Timeout) {
  // csWAITING makes HandleDatagram accept datagrams for this attempt.
  fCommState = csWAITING;
  // Partial bytes of an earlier attempt must not join with this attempt's datagrams.
  fAssembler.Reset();
  // Cleared so a failed attempt leaves no earlier answer or source for callers to read.
  fAnswerData.clear();
  fLastIP.clear();

  fTimedOut = false;
  QEventLoop loop;
  fWaitTimer->start(Timeout + 1);  // the wait ends when more than Timeout ms have passed
  // Published so Cancel, EndWait and the destructor can quit this loop.
  fWaitLoop = &loop;
  // An exchange aborted before the loop starts skips it; fCommState then stays csWAITING and the
  // outside-end branch below runs.
  if (!fAborted) loop.exec();
  fWaitLoop = nullptr;
  // Stopped so a timeout cannot fire into the next wait.
  fWaitTimer->stop();
  const bool timedOut = fTimedOut;

  if (fCommState != csREADY) {
    // The loop ended from outside (Cancel, or the application quits): no answer.
    fAborted = true;
    fCommState = csREADY;
    return false;
  }
  // A negative answer also ends with csREADY but with another direction, so it returns false with
  // fTimedOut clear, which SendAndWait records as leRefused.
  return !timedOut && fResponseErrorCode == md_ACK;
}

void TCommunicator::EndWait() {
  fCommState = csREADY;
  if (fWaitLoop) fWaitLoop->quit();
}

void TCommunicator::DiscardPendingDatagrams() {
  // At most MaxStaleDatagrams are dropped, so a flooding peer cannot hold the exchange here.
  if (IsOpen()) fUDPDriver->DropPending(MaxStaleDatagrams);
}

void TCommunicator::UDPReadHandler() {
  if (!IsOpen()) return;
  // A batch at a time: a peer that sends faster than they are handled must not
  // keep this loop, and with it the wait's timer and the window, busy for ever.
  // Datagrams left over make the transport signal again on the next loop turn.
  TDatagram datagram;
  // A failed Receive still counts toward the batch.
  for (int n = 0; n < DatagramsPerBatch && fUDPDriver->HasPending(); ++n) {
    if (!fUDPDriver->Receive(datagram)) continue;  // dropped by the transport
    // The filter applies only once Connect has set fControllerIP.
    if (!fControllerIP.empty() && datagram.PeerIP != fControllerIP) {
      // Only the controller found by Connect may answer; anything else on the
      // network could otherwise slip a frame in ahead of the real answer.
      ++fStrangerDatagrams;
      qCInfo(lcLink).noquote() << QStringLiteral("dropped a datagram of %1 bytes from %2 (the controller is %3)")
                                      .arg(datagram.Bytes.size())
                                      .arg(QString::fromStdString(datagram.PeerIP),
                                           QString::fromStdString(fControllerIP));
      continue;
    }
    HandleDatagram(datagram.Bytes, datagram.PeerIP);
  }
}

void TCommunicator::HandleDatagram(std::span<const std::uint8_t> Datagram, const std::string &PeerIP) {
  // Datagrams outside a wait are not fed to the assembler, so they leave no partial bytes behind.
  if (fCommState != csWAITING && fCommState != csRECEIVING) return;
  fAssembler.Feed(Datagram);
  fCommState = fAssembler.Collecting() ? csRECEIVING : csWAITING;
  TRizarFrame frame;
  // Frames are taken only while the assembler reports that it is collecting; several frames from
  // one datagram are examined in order.
  while (fCommState == csRECEIVING && fAssembler.Next(frame)) {
    // Recorded for every frame taken, including acknowledgements passed over below.
    fResponseErrorCode = frame.Direction;
    // Any non-acknowledgement ends the attempt, before the receiver address is looked at.
    if (frame.Direction != md_ACK) {
      EndWait();  // a negative answer ends the attempt at once
      return;
    }
    if (frame.Reserved == 0 && frame.ReceiverNAD == OwnNAD) {
      fSenderNAD = frame.SenderNAD;
      fReceiverNAD = frame.ReceiverNAD;
      const auto data = frame.Data();
      fAnswerData.assign(data.begin(), data.end());
      // Set only for an accepted answer; Connect reads it to learn the controller.
      fLastIP = PeerIP;
      EndWait();
      return;
    }
    // An acknowledgement meant for another node (or with a reserved byte set) is not
    // our answer: pass over it and keep waiting.
  }
}

std::int32_t TCommunicator::DecodeAnswer(std::span<std::uint8_t> Buffer) const {
  // The whole buffer is zeroed first, then at most its size is copied; the full answer size is
  // returned, so a 10-byte answer into a 4-byte buffer copies 4 bytes and returns 10.
  std::fill(Buffer.begin(), Buffer.end(), std::uint8_t{0});
  std::copy_n(fAnswerData.begin(), std::min(fAnswerData.size(), Buffer.size()), Buffer.begin());
  return static_cast<std::int32_t>(fAnswerData.size());
}

std::string TCommunicator::LastData() const { return BytesToHex(fAnswerData.data(), fAnswerData.size()); }

// ---------------------------------------------------------------------------
// Status and program checks
// ---------------------------------------------------------------------------

bool TCommunicator::Ping() { return SendCommand(rizar::cmdPing); }

bool TCommunicator::ReadStatus(TSysStatus &sys_status, TPLCStatus &plc_status) {
  if (!SendCommand(rizar::cmdReadStatus)) return false;
  std::array<std::uint8_t, AnswerBufferSize> buffer{};
  // Fewer than two data bytes cannot hold both status bytes.
  if (DecodeAnswer(buffer) < 2) return Fail(leMalformedAnswer);
  bool result = true;
  // Each byte is checked on its own; a byte in range is still stored even when the other one
  // fails.
  if (buffer[0] <= 1)
    sys_status = static_cast<TSysStatus>(buffer[0]);
  else
    result = false;
  if (buffer[1] <= 4)
    plc_status = static_cast<TPLCStatus>(buffer[1]);
  else
    result = false;
  return result || Fail(leMalformedAnswer);
}

bool TCommunicator::CheckIfRuredIsRunning() {
  TSysStatus sys = TSysStatus::ssLoader;
  TPLCStatus plc = TPLCStatus::psStop;
  // The first status read that succeeds decides; if all five fail, the last read's error stays.
  for (int i = 0; i < StatusReadRepeats; ++i)
    if (ReadStatus(sys, plc)) return (sys == TSysStatus::ssKernel && plc == TPLCStatus::psRun) || Fail(leNotRunning);
  return false;
}

bool TCommunicator::FlashInit(std::uint8_t sector_flags, std::uint8_t clear_plc_var) {
  const std::uint8_t data[2] = {sector_flags, clear_plc_var};
  return Exchange(rizar::cmdFlashInit, data);
}

bool TCommunicator::DataInit() { return SendCommand(rizar::cmdDataInit); }

bool TCommunicator::ReadKernelHeader(std::unique_ptr<TKernelHeader> &KernelHead) {
  if (!SendCommand(rizar::cmdReadKernelHeader)) return false;
  std::array<std::uint8_t, AnswerBufferSize> buffer{};
  // The answer length is not checked; the buffer was zeroed, so header bytes beyond a short answer
  // read as zero.
  DecodeAnswer(buffer);
  auto header = std::make_unique<TKernelHeader>();
  std::memcpy(header.get(), buffer.data(), sizeof(TKernelHeader));
  if (!rizar::IsSupportedModel(header->model)) {
    // A refused model empties the caller's header; an exchange failure above leaves it untouched.
    KernelHead.reset();
    return Fail(leModelNotSupported, "PLC model not supported");
  }
  KernelHead = std::move(header);
  return true;
}

bool TCommunicator::ReadCodeHeader(std::int32_t Address, std::int32_t Length, std::unique_ptr<TCodeHeader> &CodeHead) {
  // Length may be from 0 to the size of the header record.
  if (Length > static_cast<std::int32_t>(sizeof(TCodeHeader)) || Length < 0) return Fail(leInvalidRequest);
  TMemoryStream stream;
  if (!ReadToStream(Address, Length, &stream)) return false;
  auto header = std::make_unique<TCodeHeader>();
  // Zeroed so that the bytes past Length read as zero.
  std::memset(header.get(), 0, sizeof(TCodeHeader));
  std::memcpy(header.get(), stream.Bytes().data(), std::min<std::size_t>(stream.Size(), sizeof(TCodeHeader)));
  CodeHead = std::move(header);
  return true;
}

std::int32_t TCommunicator::CodeHeaderAddress(const TKernelHeader &KernelHead) {
  // Model 4 takes its code header from a fixed address; any other model uses the address its
  // kernel header names.
  return KernelHead.model == 4 ? rizar::Model4CodeHeaderAddress : KernelHead.plc_head_adr;
}

bool TCommunicator::ReadCodeHeaderRepeated(const TKernelHeader *KernelHead, std::unique_ptr<TCodeHeader> &CodeHead) {
  if (!KernelHead) return Fail(leInvalidRequest);
  const std::int32_t address = CodeHeaderAddress(*KernelHead);
  // Up to five reads of the full header; when all fail, the last read's error stays.
  for (int i = 0; i < HeaderReadRepeats; ++i)
    if (ReadCodeHeader(address, sizeof(TCodeHeader), CodeHead)) return true;
  return false;
}

bool TCommunicator::CheckCode(const TKernelHeader *KernelHead) {
  std::unique_ptr<TCodeHeader> header;
  if (!ReadCodeHeaderRepeated(KernelHead, header)) return false;
  return rizar::HasProgram(*header) || Fail(leProgramMissing);
}

bool TCommunicator::CheckDateNotChanged(const TKernelHeader *KernelHead) {
  std::unique_ptr<TCodeHeader> header;
  if (!ReadCodeHeaderRepeated(KernelHead, header)) return false;
  if (!rizar::HasProgram(*header)) return Fail(leProgramMissing);
  // fTransferDate is the date ReadAlc recorded; before any ReadAlc it is 0.
  return header->transfer_date == fTransferDate || Fail(leProgramReplaced);
}

// ---------------------------------------------------------------------------
// Memory transfers
// ---------------------------------------------------------------------------

bool TCommunicator::ReadBlock(std::uint8_t Command, std::uint16_t Where, std::uint16_t Block_size,
                              std::span<std::uint8_t> data) {
  // A buffer smaller than Block_size is refused before sending.
  if (data.size() < Block_size) return Fail(leInvalidRequest);  // the answer would not fit the caller's buffer
  std::vector<std::uint8_t> request;
  // Request: address, then block size, each 2 bytes low first.
  PutU16(request, Where);
  PutU16(request, Block_size);
  if (!Exchange(Command, request)) return false;
  const std::int32_t got = DecodeAnswer(data);
  // A shorter answer fails; a longer one is accepted and cut to the buffer.
  return got >= Block_size || Fail(leMalformedAnswer);
}

bool TCommunicator::WriteBlock(std::uint8_t Command, std::uint16_t Where, std::uint16_t Block_size,
                               std::span<const std::uint8_t> data) {
  // The request carries only the first Block_size bytes of data, 4 + Block_size bytes in all.
  if (Block_size > MaxWriteBlock || data.size() < Block_size) return Fail(leInvalidRequest);
  std::vector<std::uint8_t> request;
  PutU16(request, Where);
  PutU16(request, Block_size);
  request.insert(request.end(), data.begin(), data.begin() + Block_size);
  return Exchange(Command, request);
}

bool TCommunicator::ReadCode(std::uint16_t Seg_num, std::uint16_t Block_size, std::span<std::uint8_t> data) {
  return ReadBlock(rizar::cmdReadCode, Seg_num, Block_size, data);
}

bool TCommunicator::WriteCode(std::uint16_t Seg_num, std::uint16_t Block_size, std::span<const std::uint8_t> data) {
  return WriteBlock(rizar::cmdWriteCode, Seg_num, Block_size, data);
}

bool TCommunicator::ReadData(std::uint16_t Block_addr, std::uint16_t Block_size, std::span<std::uint8_t> data) {
  return ReadBlock(rizar::cmdReadData, Block_addr, Block_size, data);
}

bool TCommunicator::WriteData(std::uint16_t Block_addr, std::uint16_t Block_size, std::span<const std::uint8_t> data) {
  return WriteBlock(rizar::cmdWriteData, Block_addr, Block_size, data);
}

bool TCommunicator::ReadToStream(std::int32_t Address, std::int32_t size, TMemoryStream *DataStream) {
  if (!DataStream) return Fail(leInvalidRequest);
  // The stream is emptied first; a failure partway leaves the segments read so far in it.
  DataStream->Clear();
  fLastError = leNone;                          // an empty stretch needs no exchange
  if (size < 0) return Fail(leInvalidRequest);  // a negative stretch would make the copy below run backwards
  // Computed in 64 bits so a large Address plus size cannot overflow.
  const std::int64_t end = static_cast<std::int64_t>(Address) + size;
  // Past the last segment number the segment numbers would wrap around and read
  // the start of code memory again; such a stretch is refused before any request.
  if (Address < 0 || end > CodeMemorySpan) return Fail(leInvalidRequest);
  const std::int64_t first = Address / SegmentSize;
  // Example: Address 300, size 600 gives end 900, first segment 1, 3 segments and skip 44; blocks
  // of 256, 256 and 900 − 3×256 = 132 bytes, of which 212, 256 and 132 are kept, 600 in all.
  const std::int64_t segments = end / SegmentSize - first + 1;
  const std::int64_t skip = Address % SegmentSize;
  if (skip < 0) return Fail(leInvalidRequest);  // negative addresses lie outside code memory
  std::array<std::uint8_t, AnswerBufferSize> buffer{};
  for (std::int64_t i = 0; i < segments; ++i) {
    // When end falls on a segment boundary, the last block is 0 bytes: Address 0, size 256 gives 2
    // segments, the second empty and never requested.
    const std::int64_t blockSize = i < segments - 1 ? SegmentSize : end - (first + segments - 1) * SegmentSize;
    if (blockSize < 0) return Fail(leInvalidRequest);
    buffer.fill(0);
    // Each read starts at the segment's beginning; a zero-sized block costs no exchange.
    if (blockSize > 0 &&
        !ReadCode(static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(blockSize), buffer))
      return false;
    // Only the first segment skips the bytes before Address.
    const std::int64_t from = i == 0 ? skip : 0;
    if (blockSize > from) DataStream->Write(buffer.data() + from, static_cast<std::size_t>(blockSize - from));
  }
  // Callers read the stream from its start.
  DataStream->Seek(0);
  return true;
}

bool TCommunicator::SendStream(std::uint32_t Address, const TMemoryStream *DataStream) {
  if (!DataStream) return Fail(leInvalidRequest);
  fLastError = leNone;  // an empty stream needs no exchange
  const TBytes &bytes = DataStream->Bytes();
  // Writes start at the beginning of the segment holding Address: the part of Address below a
  // multiple of 256 is dropped.
  const std::uint32_t start = Address / SegmentSize;
  // Blocks of 256 bytes with a shorter last one: 600 bytes go as 256, 256 and 88. An empty stream
  // sends nothing and succeeds.
  for (std::size_t offset = 0, block = 0; offset < bytes.size(); offset += SegmentSize, ++block) {
    const std::size_t size = std::min<std::size_t>(SegmentSize, bytes.size() - offset);
    if (!WriteCode(static_cast<std::uint16_t>(start + block), static_cast<std::uint16_t>(size),
                   std::span<const std::uint8_t>(bytes.data() + offset, size)))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Variable access
// ---------------------------------------------------------------------------

bool TCommunicator::ReadRandom(std::int32_t VarCount1, std::int32_t VarCount2, std::int32_t VarCount4,
                               std::span<const std::uint16_t> Addresses, std::span<std::uint8_t> data) {
  std::vector<std::uint8_t> request;
  std::size_t valueBytes = 0;
  if (!RandomRequest(VarCount1, VarCount2, VarCount4, Addresses, request, valueBytes)) return Fail(leInvalidRequest);
  // The caller's buffer must hold all values before anything is sent.
  if (data.size() < valueBytes) return Fail(leInvalidRequest);
  if (!Exchange(rizar::cmdReadRandom, request)) return false;
  return static_cast<std::size_t>(DecodeAnswer(data)) >= valueBytes || Fail(leMalformedAnswer);
}

bool TCommunicator::WriteRandom(std::int32_t VarCount1, std::int32_t VarCount2, std::int32_t VarCount4,
                                std::span<const std::uint16_t> Addresses, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> request;
  std::size_t valueBytes = 0;
  if (!RandomRequest(VarCount1, VarCount2, VarCount4, Addresses, request, valueBytes)) return Fail(leInvalidRequest);
  if (data.size() < valueBytes) return Fail(leInvalidRequest);
  // The values follow the addresses, only the first valueBytes of data.
  request.insert(request.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(valueBytes));
  return Exchange(rizar::cmdWriteRandom, request);
}

bool TCommunicator::ReadVars(TRuredVarList *VarList) {
  if (!VarList) return Fail(leInvalidRequest);
  const std::vector<TRuredVar *> classes[3] = {VarsOfWidth(*VarList, 1), VarsOfWidth(*VarList, 2),
                                               VarsOfWidth(*VarList, 4)};
  // Checked on the sum of the three classes before any request is built.
  if (classes[0].size() + classes[1].size() + classes[2].size() > MaxRandomVars) return Fail(leInvalidRequest);
  std::vector<std::uint16_t> addresses;
  // Addresses go 1-byte class first, then 2-byte, then 4-byte, matching the counts RandomRequest
  // writes; RealAddress is cut to 16 bits.
  for (const auto &cls : classes)
    for (const TRuredVar *v : cls) addresses.push_back(static_cast<std::uint16_t>(v->RealAddress()));
  std::array<std::uint8_t, AnswerBufferSize> buffer{};
  if (!ReadRandom(static_cast<std::int32_t>(classes[0].size()), static_cast<std::int32_t>(classes[1].size()),
                  static_cast<std::int32_t>(classes[2].size()), addresses, buffer))
    return false;
  // Values come back in the same order: with two 1-byte variables and one 4-byte variable they sit
  // at offsets 0, 1 and 2..5.
  const std::uint8_t *value = buffer.data();
  const int widths[3] = {1, 2, 4};
  for (int c = 0; c < 3; ++c)
    for (TRuredVar *v : classes[c]) {
      v->SetRuredValue(static_cast<std::int32_t>(GetLE(value, widths[c])));
      value += widths[c];
    }
  return true;
}

bool TCommunicator::WriteVars(TRuredVarList *VarList) {
  if (!VarList) return Fail(leInvalidRequest);
  const std::vector<TRuredVar *> classes[3] = {VarsOfWidth(*VarList, 1), VarsOfWidth(*VarList, 2),
                                               VarsOfWidth(*VarList, 4)};
  if (classes[0].size() + classes[1].size() + classes[2].size() > MaxRandomVars) return Fail(leInvalidRequest);
  std::vector<std::uint16_t> addresses;
  std::vector<std::uint8_t> values;
  const int widths[3] = {1, 2, 4};
  // RuredValue can throw EVariantError; then nothing is sent.
  try {
    for (int c = 0; c < 3; ++c)
      for (const TRuredVar *v : classes[c]) {
        addresses.push_back(static_cast<std::uint16_t>(v->RealAddress()));
        // Only the low bytes fit: 0x1234 written to a 1-byte variable becomes 0x34.
        PutLE(values, static_cast<std::uint32_t>(v->RuredValue()), widths[c]);
      }
  } catch (const EVariantError &e) {
    return Fail(leValueNotWritable, e.what());
  }
  return WriteRandom(static_cast<std::int32_t>(classes[0].size()), static_cast<std::int32_t>(classes[1].size()),
                     static_cast<std::int32_t>(classes[2].size()), addresses, values);
}

bool TCommunicator::WriteVar(TRuredVar *AVar, const Variant &Value) {
  if (!AVar) return Fail(leInvalidRequest);
  // A type of width 0 sends a WriteData request with no value bytes.
  const int width = VarTypWidth(AVar->Typ());
  std::vector<std::uint8_t> bytes;
  if (width > 0) {
    try {
      // The value is first converted to the variable's type; either step may throw EVariantError.
      PutLE(bytes, static_cast<std::uint32_t>(ValueForTyp(Value, AVar->Typ()).ToInt32()), width);
    } catch (const EVariantError &e) {
      return Fail(leValueNotWritable, e.what());
    }
  }
  return WriteData(static_cast<std::uint16_t>(AVar->RealAddress()), static_cast<std::uint16_t>(bytes.size()), bytes);
}

// ---------------------------------------------------------------------------
// Allocation file
// ---------------------------------------------------------------------------

bool TCommunicator::ReadAlc(std::unique_ptr<TMemoryStream> &AlcStream, const TKernelHeader *KernelHead) {
  // Emptied first so that every early failure leaves no stream.
  AlcStream.reset();
  if (!KernelHead) return Fail(leInvalidRequest);
  std::unique_ptr<TCodeHeader> header;
  // Only the header prefix is read, enough for the program check and the directory fields.
  if (!ReadCodeHeader(CodeHeaderAddress(*KernelHead), rizar::CodeHeaderPrefixSize, header)) return false;
  if (!rizar::HasProgram(*header, KernelHead->model)) return Fail(leProgramMissing, "PLC program missing");
  if (header->file_count == 0 || header->file_adr == 0) return Fail(leAlcMissing, "alc file missing");
  // Recorded as soon as the program is confirmed, even if no allocation file is found after.
  fTransferDate = header->transfer_date;

  // The directory is read a chunk at a time and the search stops at the first usable
  // "alc.zip": a program may carry thousands of files, and neither a large directory
  // nor one that claims the most entries a header can name may cost more memory than
  // one chunk.
  const std::int32_t count = header->file_count;
  TMemoryStream chunk;
  for (std::int32_t first = 0; first < count; first += FileDirChunkEntries) {
    // Example: 300 entries are read as 128, 128 and 44.
    const std::int32_t entries = std::min(FileDirChunkEntries, count - first);
    // Computed in 64 bits so a large entry index cannot overflow before the span check.
    const std::int64_t address = std::int64_t{header->file_adr} + std::int64_t{first} * rizar::FileDirEntrySize;
    // A directory that cannot be read leaves fErrorMsg as it was, like a header that cannot.
    if (address > CodeMemorySpan ||
        !ReadToStream(static_cast<std::int32_t>(address), entries * rizar::FileDirEntrySize, &chunk))
      return false;
    for (std::int32_t i = 0; i < entries; ++i) {
      TFileDirEntry entry;
      std::memcpy(&entry, chunk.Bytes().data() + static_cast<std::size_t>(i) * rizar::FileDirEntrySize, sizeof entry);
      // Entries with an empty name, a name longer than the name field, or no size are passed over.
      if (entry.name_length < 1 || entry.name_length > sizeof entry.name || entry.size <= 0) continue;
      const std::string name(reinterpret_cast<const char *>(entry.name), entry.name_length);
      if (name != rizar::AlcFileName) continue;
      // The first matching entry decides: if its file cannot be read, no later entry is tried.
      return ReadAlcFile(entry, AlcStream);
    }
  }
  return Fail(leAlcMissing, "alc file missing");
}

bool TCommunicator::ReadAlcFile(const TFileDirEntry &Entry, std::unique_ptr<TMemoryStream> &AlcStream) {
  // A fresh stream is set even when the read below fails, so AlcStream is not empty on that
  // failure.
  AlcStream = std::make_unique<TMemoryStream>();
  if (Entry.size > MaxAlcFileSize) {
    qCInfo(lcLink) << "refused an allocation file of" << Entry.size << "bytes";
    return Fail(leAlcCorrupted, "alc file corrupted");
  }
  // Any read failure is reported as leAlcCorrupted, replacing the error ReadToStream recorded.
  if (!ReadToStream(Entry.address, Entry.size, AlcStream.get())) return Fail(leAlcCorrupted, "alc file corrupted");
  // Success clears the text an earlier failure left.
  fErrorMsg.clear();
  return true;
}
