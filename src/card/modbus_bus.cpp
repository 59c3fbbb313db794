/*
 * Lets port reads and writes drive a Modbus module: the counter is answered locally, while latch
 * writes and identification reads go to one worker thread that owns the link. The program's thread
 * leaves masks in the mailbox and raises probe tickets under mutex_; Work wakes, and Converse
 * makes one exchange, records its outcome and answers waiting probes. The mutex is given up during
 * exchanges and reports, so shared state must be looked at afresh afterwards.
 */
#include "card/modbus_bus.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

namespace sorvenna {

namespace {

constexpr std::uint8_t kIdentification = 0x4E;
constexpr std::uint8_t kEmptyByte = 0xFF;
constexpr std::uint16_t kEmptyWord = 0xFFFF;
constexpr int kLatchOffset = 2;
constexpr int kIdentificationOffset = 1;
constexpr long double kNsPerSecond = 1e9L;

void ToStandardError(std::string_view line) {
  std::fprintf(stderr, "sorvenna: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

// clock_ copies the clock before counter_ moves it away, an order set by the member declarations,
// and thread_ comes last because Work uses the other members at once.
ModbusBus::ModbusBus(Setup setup)
    : settings_(std::move(setup.settings)),
      base_(setup.base),
      report_(setup.report ? std::move(setup.report) : Reporter(ToStandardError)),
      clock_(setup.clock),
      counter_(std::move(setup.clock)),
      thread_([this] { Work(); }) {}

ModbusBus::~ModbusBus() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

int ModbusBus::OffsetOf(std::uint16_t port) const {
  // The cast wraps the difference to 16 bits and the mask keeps three of them: with base 0x220,
  // port 0x22A gives 10 & 7 = 2, the latch, while 0x224 gives 4 and so -1.
  const int offset = static_cast<std::uint16_t>(port - base_) & 7;
  return offset < 4 ? offset : -1;
}

bool ModbusBus::ReachesCardAt(std::uint16_t base) const { return (static_cast<std::uint16_t>(base - base_) & 7) == 0; }

std::uint8_t ModbusBus::ReadByte(std::uint16_t port) {
  return OffsetOf(port) == kIdentificationOffset && ModuleAnswers() ? kIdentification : kEmptyByte;
}

void ModbusBus::WriteByte(std::uint16_t port, std::uint8_t value) {
  const int offset = OffsetOf(port);
  if (offset < 0) return;
  counter_.Write(offset, value);
  if (offset == kLatchOffset) PutIntoMailbox(value);
}

std::uint16_t ModbusBus::ReadWord(std::uint16_t port) {
  const int offset = OffsetOf(port);
  return offset < 0 ? kEmptyWord : counter_.ReadWord(offset);
}

bool ModbusBus::ModuleAnswers() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = ++probesAsked_;
  work_.notify_one();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.responseTimeoutMs);
  // An exchange that ends after the ticket was taken raises probesAnswered_ to it, even one
  // already under way. After a timeout the ticket stays open until the next exchange closes it.
  if (!answered_.wait_until(lock, deadline, [&] { return probesAnswered_ >= ticket; })) return false;
  return probeAnswer_;
}

// In a full mailbox the newest mask waiting is never sent. Its row learns
// so when a later exchange ends.
void ModbusBus::PutIntoMailbox(std::uint8_t mask) {
  const std::uint64_t number = ++latchWrites_;
  {
    const std::lock_guard lock(mutex_);
    if (mailbox_.size() == kMailboxMasks) {
      // The dropped mask is settled here because no exchange will carry its number. With masks 5
      // and 6 waiting, 7 replaces 6 and the worker sends 5, then 7.
      Settle({.number = mailbox_.back().number, .outcome = LatchExchange::Outcome::Superseded});
      mailbox_.pop_back();
    }
    mailbox_.push_back({number, mask});
  }
  work_.notify_one();
}

void ModbusBus::SetSettledHook(std::function<void()> hook) {
  const std::lock_guard lock(mutex_);
  settledHook_ = std::move(hook);
}

LatchExchange ModbusBus::ExchangeOf(std::uint64_t latchWrite) const {
  LatchExchange result;
  const std::lock_guard lock(mutex_);
  // Numbers 4096 apart share a slot, so the stored number must match: once write 4097 settles,
  // write 1 finds another number in slot 1 and is Forgotten, since 1 + 4096 <= 4097.
  const Exchange& exchange = exchanges_[latchWrite % kExchangesKept];
  if (exchange.number != latchWrite || latchWrite == 0) {
    if (latchWrite + kExchangesKept <= highestSettled_) result.outcome = LatchExchange::Outcome::Forgotten;
    return result;
  }
  result.outcome = exchange.outcome;
  if (exchange.outcome == LatchExchange::Outcome::Superseded) return result;
  // Times are taken from the restart in force when asked, so an exchange sent 0.02 s before it
  // reads -0.02.
  const auto secondsOf = [this](std::int64_t ns) {
    return static_cast<long double>(ns - counter_.StartNanoseconds()) / kNsPerSecond;
  };
  result.sentSeconds = secondsOf(exchange.sentNs);
  if (exchange.outcome == LatchExchange::Outcome::Answered) result.replySeconds = secondsOf(exchange.replyNs);
  if (exchange.outcome == LatchExchange::Outcome::Failed) {
    result.reason = LinkFailureText(exchange.error, settings_.responseTimeoutMs);
  }
  return result;
}

void ModbusBus::Work() {
  // The program's signals are its window's to handle; none cuts an exchange
  // of this thread short.
  sigset_t signals;
  sigfillset(&signals);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ModbusLink link(settings_);
  // Connected ahead, so that the first Run pays no connection; nothing is
  // sent until the program asks.
  Heard(link.Connect());
  std::unique_lock lock(mutex_);
  const auto woken = [this] { return stopping_ || HasWork(std::chrono::steady_clock::now()); };
  for (;;) {
    if (heldWritten_) {
      work_.wait(lock, woken);
    } else {
      work_.wait_until(lock, retryAt_, woken);
    }
    if (stopping_) {
      SendLastMask(lock, link);
      return;
    }
    if (HasWork(std::chrono::steady_clock::now())) Converse(lock, link);
  }
}

void ModbusBus::SendLastMask(std::unique_lock<std::mutex>& lock, ModbusLink& link) {
  while (!mailbox_.empty()) Converse(lock, link);
  // A mask whose last attempt failed gets one more try here, without waiting for retryAt_.
  if (!heldWritten_ && held_) Converse(lock, link);
}

bool ModbusBus::HasWork(std::chrono::steady_clock::time_point now) const {
  return !mailbox_.empty() || probesAsked_ > probesAnswered_ || (!heldWritten_ && now >= retryAt_);
}

// One request and its reply, with the lock given up meanwhile. A mask
// waiting goes first; a probe is answered by whatever reply comes next, so that it
// never waits for two.
void ModbusBus::Converse(std::unique_lock<std::mutex>& lock, ModbusLink& link) {
  Exchange exchange;
  const bool firstAttempt = !mailbox_.empty();
  if (firstAttempt) {
    held_ = mailbox_.front();
    mailbox_.pop_front();
    exchange.number = held_->number;
  }
  // Three cases: a mask from the mailbox, a retry of the held one, or a coil read for a probe
  // alone. Just the first has a number to settle, so a retry that succeeds leaves the recorded
  // Failed as it is.
  const bool latch = firstAttempt || (!heldWritten_ && held_);
  const std::uint8_t mask = held_ ? held_->mask : 0;
  lock.unlock();
  exchange.sentNs = clock_();
  const int error = latch ? link.WriteCoils(mask) : link.ReadCoils();
  exchange.replyNs = clock_();
  lock.lock();
  if (latch) {
    heldWritten_ = error == 0;
    retryAt_ = std::chrono::steady_clock::now() + kRetryInterval;
  }
  if (firstAttempt) {
    exchange.outcome = error == 0 ? LatchExchange::Outcome::Answered : LatchExchange::Outcome::Failed;
    exchange.error = error;
    Settle(exchange);
  }
  if (probesAsked_ > probesAnswered_) {
    probesAnswered_ = probesAsked_;
    probeAnswer_ = error == 0;
    answered_.notify_all();
  }
  // Under the lock, so that a hook taken away is never called after.
  if (firstAttempt && settledHook_) settledHook_();
  lock.unlock();
  Heard(error);
  lock.lock();
}

void ModbusBus::Settle(const Exchange& exchange) {
  exchanges_[exchange.number % kExchangesKept] = exchange;
  // Needs mutex_ held. Numbers can settle out of order, as when 6 is superseded while 5 still
  // waits, so the maximum keeps 5 from lowering the mark.
  highestSettled_ = std::max(highestSettled_, exchange.number);
}

// Said once per change: the first failure of a kind, and the answer after
// failures.
void ModbusBus::Heard(int error) {
  // An empty state means the module answers, and state_ starts empty, so a first connect that
  // succeeds reports nothing.
  std::string state = error == 0 ? std::string() : LinkFailureText(error, settings_.responseTimeoutMs);
  if (state == state_) return;
  const bool answersAgain = state.empty();
  state_ = std::move(state);
  report_(ModuleTitle(settings_) + ": " + (answersAgain ? std::string("answers again") : state_));
}

}  // namespace sorvenna
