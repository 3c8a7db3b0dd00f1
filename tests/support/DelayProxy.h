// A TCP proxy on the loopback that makes a local server look like one across a network: it
// listens on 127.0.0.1, forwards every connection to 127.0.0.1:targetPort, and holds each
// chunk of data for half the round-trip time in each direction, so that every
// request/response turn costs one round trip. It counts turns (data from the server that
// follows data from the client on the same connection) and bytes.
//
// It is bounded so that a test or a benchmark that forgets it cannot leave it running: it
// stops by itself after its lifetime, and refuses connections beyond its limit. One thread
// serves every connection with poll(); no test framework in here.
//
// Freeze() stops it moving bytes while keeping every connection open, as a network that
// drops all packets does; a proxy frozen from the start accepts connections and never
// answers (it does not even connect them to the target).
//
// A hostile link: with a fault set, one reply (the faultAtReply-th chunk the server sends,
// counted over every connection from 1) is spoilt, at places drawn from `seed`: one bit
// flipped, the reply cut short and the connection closed, the reply replaced by random bytes,
// or the reply's first part delivered and then nothing more on that connection, as from a
// server that stops answering mid-reply. Everything else passes as it is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fbenv {

class DelayProxy {
public:
  enum class Fault { None, FlipBit, Cut, Garble, Stall };
  struct Options {
    int targetPort = 3050;
    int roundTripMs = 0;  // added per turn: half on the way to the server, half on the way back
    int maxConnections = 64;
    std::chrono::seconds lifetime{900};
    bool frozen = false;
    Fault fault = Fault::None;
    int faultAtReply = 1;
    std::uint32_t seed = 0;
    bool record = false;  // keep every byte relayed, both ways, for Recorded()
  };
  struct Counts {
    std::int64_t faults = 0;  // replies spoilt (0 or 1)
    std::int64_t turns = 0;
    std::int64_t bytesToServer = 0;
    std::int64_t bytesToClient = 0;
    std::int64_t connections = 0;  // accepted and served
  };

  // Listens on 127.0.0.1 at an ephemeral port (or `listenPort` when not 0) and starts
  // serving. Throws std::runtime_error when it cannot listen.
  explicit DelayProxy(const Options& options, int listenPort = 0);
  ~DelayProxy();  // stops and closes every connection
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int Port() const { return port_; }
  Counts Read() const;
  // Every byte relayed so far, as it crossed the link (record set).
  std::string Recorded() const;
  void Reset();  // counts back to 0 (connections in flight keep going)
  void Freeze(bool frozen);
  void Stop();  // ends the serving thread; idempotent
  bool Running() const { return running_.load(); }

private:
  void Serve();

  Options options_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> running_{true};
  std::atomic<bool> frozen_{false};
  std::atomic<std::int64_t> turns_{0}, toServer_{0}, toClient_{0}, connections_{0}, faults_{0};
  std::int64_t replies_ = 0;  // chunks from the server so far (the serving thread's)
  mutable std::mutex recordedLock_;
  std::string recorded_;
  std::thread thread_;
};

}  // namespace fbenv
