// uCommunication: TCommunicator, the panel's one link to the controller.
//
// Three layers: a datagram transport bound to one network adapter (the UDP socket,
// TUdpTransport; uDatagramTransport), the codec's frame assembler that gathers
// answers out of its datagrams (uRizar), and the controller operations. Every
// operation builds one request frame, sends it and waits for the answer (500 ms,
// 3 attempts); a failure is false with its reason in LastError. The wait runs a
// local event loop, so timers and user input keep being handled while it waits, and
// it wakes the moment the answer datagram is read. Everything runs on the thread
// that owns the object; no lock is needed.
#pragma once

#include "link/uDatagramTransport.h"
#include "link/uEthernetUtils.h"
#include "link/uRizar.h"
#include "link/uRizarProtocol.h"
#include "model/uStreams.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QEventLoop;
class QTimer;
class TRuredVar;
class TRuredVarList;
class Variant;

// State of the current exchange. csIDLE, csSENDING and csNEWMESSAGE are never set.
enum TCommState : std::uint8_t { csNONE = 0, csIDLE, csREADY, csSENDING, csWAITING, csRECEIVING, csNEWMESSAGE };

// Why the last operation failed, next to the texts some operations leave in
// ErrorMsg. Every operation sets it; leNone after a success.
enum TLinkError : std::uint8_t {
  leNone = 0,
  leNoAnswer,           // no answer that was ours within the attempts
  leRefused,            // a negative answer; ResponseErrorCode holds its md_ direction
  leMalformedAnswer,    // an answer shorter than asked for, or a status byte out of range
  leModelNotSupported,  // the kernel header names a model the panel does not serve
  leProgramMissing,     // the program header is empty or carries the wrong magic
  leProgramReplaced,    // another program was transferred since the allocation was read
  leNotRunning,         // the status says the program does not run
  leAlcMissing,         // no usable "alc.zip" in the file directory
  leAlcCorrupted,       // "alc.zip" is too large or its bytes could not be read
  leInvalidRequest,     // refused before sending: no argument, too much data, a buffer too small,
                        // a stretch outside code memory, too many variables
  leValueNotWritable,   // a value its variable's type cannot carry (ErrorMsg says why)
  leOpenFailed,         // no such adapter, or the transport could not bind to it
  leBusy,               // another exchange is under way
  leCancelled,          // Cancel, or the application quit, ended the wait
};

class TCommunicator : public QObject {
  Q_OBJECT

public:
  static constexpr std::int32_t OwnNAD = 1;
  static constexpr std::int32_t DefaultRuredPort = rizar::ControllerPort;
  static constexpr int AnswerTimeoutMs = 500;
  static constexpr int AttemptsPerExchange = 3;
  // Answer buffers: every answer ParseFrame accepts has at most 1022 data bytes.
  static constexpr std::size_t AnswerBufferSize = 1040;
  static constexpr int MaxWriteBlock = 1019;
  static constexpr int MaxRandomVars = 101;
  // Segment numbers are 16 bits wide and a segment is 256 bytes: no controller's
  // code memory reaches beyond 16 MiB, and a stretch outside it is refused.
  static constexpr std::int64_t CodeMemorySpan = std::int64_t{0x10000} * 256;
  // The file directory is read this many entries at a time (128 entries are 23
  // whole segments), so that a directory of any length costs no more memory.
  static constexpr std::int32_t FileDirChunkEntries = 128;
  // A limit on the size an allocation file may claim, so that a broken or hostile
  // controller cannot make the panel fetch megabytes block by block: a large
  // building's allocation zips to well under 1 MiB.
  static constexpr std::int32_t MaxAlcFileSize = 1024 * 1024;

  // On the UDP socket.
  explicit TCommunicator(QObject *parent = nullptr);
  // On another transport (an in-memory peer in tests).
  explicit TCommunicator(std::unique_ptr<TDatagramTransport> Transport, QObject *parent = nullptr);
  ~TCommunicator() override;
  TCommunicator(const TCommunicator &) = delete;
  TCommunicator &operator=(const TCommunicator &) = delete;

  // --- transport ---
  // Binds the socket to the adapter with that ID (the default adapter for ""), system-chosen port.
  bool Open(const std::string &EthAdapterID);
  void Close();
  bool IsOpen() const;
  // Pings; on an answer, later requests go to the address the answer came from, and
  // from then on only datagrams from that address are taken (see ControllerIP).
  bool Connect();
  // A request with that command code and no data.
  bool SendCommand(std::uint8_t Command);
  // Ends the exchange under way (if any) at once as failed, without further attempts.
  void Cancel();

  // --- status and program checks ---
  bool Ping();
  bool ReadStatus(TSysStatus &sys_status, TPLCStatus &plc_status);
  bool CheckIfRuredIsRunning();
  bool FlashInit(std::uint8_t sector_flags, std::uint8_t clear_plc_var);
  bool DataInit();
  // On true KernelHead holds a fresh header; on a refused model it is emptied; on no
  // answer it stays as it was.
  bool ReadKernelHeader(std::unique_ptr<TKernelHeader> &KernelHead);
  // Length bytes (at most 1106) from Address into a new, zero-filled header record.
  bool ReadCodeHeader(std::int32_t Address, std::int32_t Length, std::unique_ptr<TCodeHeader> &CodeHead);
  bool CheckCode(const TKernelHeader *KernelHead);
  bool CheckDateNotChanged(const TKernelHeader *KernelHead);
  static std::int32_t CodeHeaderAddress(const TKernelHeader &KernelHead);

  // --- memory transfers ---
  // Read buffers must hold at least Block_size bytes; they are zeroed first.
  bool ReadCode(std::uint16_t Seg_num, std::uint16_t Block_size, std::span<std::uint8_t> data);
  bool WriteCode(std::uint16_t Seg_num, std::uint16_t Block_size, std::span<const std::uint8_t> data);
  bool ReadData(std::uint16_t Block_addr, std::uint16_t Block_size, std::span<std::uint8_t> data);
  bool WriteData(std::uint16_t Block_addr, std::uint16_t Block_size, std::span<const std::uint8_t> data);
  bool ReadToStream(std::int32_t Address, std::int32_t size, TMemoryStream *DataStream);
  bool SendStream(std::uint32_t Address, const TMemoryStream *DataStream);

  // --- variable access ---
  bool ReadRandom(std::int32_t VarCount1, std::int32_t VarCount2, std::int32_t VarCount4,
                  std::span<const std::uint16_t> Addresses, std::span<std::uint8_t> data);
  bool WriteRandom(std::int32_t VarCount1, std::int32_t VarCount2, std::int32_t VarCount4,
                   std::span<const std::uint16_t> Addresses, std::span<const std::uint8_t> data);
  bool ReadVars(TRuredVarList *VarList);
  bool WriteVars(TRuredVarList *VarList);
  bool WriteVar(TRuredVar *AVar, const Variant &Value);

  // --- allocation file ---
  // On true AlcStream holds exactly the bytes of "alc.zip", positioned at its start.
  bool ReadAlc(std::unique_ptr<TMemoryStream> &AlcStream, const TKernelHeader *KernelHead);

  // --- properties ---
  std::int32_t RuredNAD() const { return fRuredNAD; }
  void SetRuredNAD(std::int32_t Value) { fRuredNAD = Value; }
  const std::string &RuredStaticIP() const { return fRuredStaticIP; }
  void SetRuredStaticIP(const std::string &Value) { ApplyRuredStaticIP(Value); }
  void ApplyRuredStaticIP(const std::string &Value);
  const TEthernetAdapterInfo &EthAdapter() const { return fEthAdapter; }
  std::uint16_t PasswordCRC() const { return fPasswordCRC; }
  void SetPasswordCRC(std::uint16_t Value) { fPasswordCRC = Value; }

  // Read-only views of the link's state, for callers, tools and tests.
  TCommState CommState() const { return fCommState; }
  const std::string &ErrorMsg() const { return fErrorMsg; }
  TLinkError LastError() const { return fLastError; }
  const std::string &LastIP() const { return fLastIP; }
  // The data of the last answer taken, as hex digits.
  std::string LastData() const;
  std::int32_t SenderNAD() const { return fSenderNAD; }
  std::int32_t ReceiverNAD() const { return fReceiverNAD; }
  const std::string &RuredIP() const { return fRuredIP; }
  std::int32_t RuredPort() const { return fRuredPort; }
  std::int32_t TransferDate() const { return fTransferDate; }
  TMessageDirection ResponseErrorCode() const { return fResponseErrorCode; }
  // The source address that answers must come from: the address of the answer to
  // the last successful Connect. Empty (any source) before that, during Connect's
  // ping and after a new static address.
  const std::string &ControllerIP() const { return fControllerIP; }
  // Datagrams dropped because they came from another address than ControllerIP.
  std::uint64_t StrangerDatagrams() const { return fStrangerDatagrams; }
  // Where the next request goes: RuredIP, or the adapter's broadcast address.
  std::string DestinationAddress() const;
  // The socket's local port, 0 while closed.
  std::uint16_t LocalPort() const;

private:
  // Takes the transport's pending datagrams, a batch at a time.
  void UDPReadHandler();
  // Builds the request into a RizarMaxFrame buffer and runs the exchange.
  bool Exchange(std::uint8_t Command, std::span<const std::uint8_t> Data);
  bool SendAndWait(const std::uint8_t *Frame, std::uint16_t Length, int Tries);
  // Records why the operation failed and returns false.
  bool Fail(TLinkError Error);
  // The same, with the text the operation leaves in fErrorMsg.
  bool Fail(TLinkError Error, const std::string &Message);
  bool WaitForAnswer(int Timeout);
  void SendFrame(const std::uint8_t *Frame, std::uint16_t Length);
  void DiscardPendingDatagrams();
  // Feeds one datagram to the frame assembler and takes the answer from what it yields.
  void HandleDatagram(std::span<const std::uint8_t> Datagram, const std::string &PeerIP);
  void EndWait();
  // Copies the answer's data into Buffer (zeroed first); returns the answer's byte count.
  std::int32_t DecodeAnswer(std::span<std::uint8_t> Buffer) const;
  bool ReadBlock(std::uint8_t Command, std::uint16_t Where, std::uint16_t Block_size, std::span<std::uint8_t> data);
  bool WriteBlock(std::uint8_t Command, std::uint16_t Where, std::uint16_t Block_size,
                  std::span<const std::uint8_t> data);
  bool ReadCodeHeaderRepeated(const TKernelHeader *KernelHead, std::unique_ptr<TCodeHeader> &CodeHead);
  // Reads the file of the directory entry found for "alc.zip" and sets fErrorMsg.
  bool ReadAlcFile(const TFileDirEntry &Entry, std::unique_ptr<TMemoryStream> &AlcStream);

  std::unique_ptr<TDatagramTransport> fUDPDriver;
  TEthernetAdapterInfo fEthAdapter;
  TCommState fCommState = csNONE;
  TFrameAssembler fAssembler;  // the received bytes not yet consumed
  std::string fErrorMsg;
  TLinkError fLastError = leNone;
  std::string fLastIP;
  std::vector<std::uint8_t> fAnswerData;  // the data of the answer taken
  std::int32_t fSenderNAD = 0;
  std::int32_t fReceiverNAD = 0;
  std::string fRuredIP;
  std::int32_t fRuredPort = DefaultRuredPort;
  std::int32_t fRuredNAD = -1;
  std::int32_t fTransferDate = 0;
  std::uint16_t fPasswordCRC = 0;
  TMessageDirection fResponseErrorCode = md_REQ;
  std::string fRuredStaticIP;
  std::string fControllerIP;
  std::uint64_t fStrangerDatagrams = 0;

  QEventLoop *fWaitLoop = nullptr;  // the local loop of the wait under way
  std::unique_ptr<QTimer> fWaitTimer;
  bool fTimedOut = false;
  std::string fDestinationText;  // where the last request went
  bool fInExchange = false;
  bool fAborted = false;
};
