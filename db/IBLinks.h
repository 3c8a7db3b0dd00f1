// Two-sided links. A connection and a transaction list each other; a binding names one
// connection and one transaction, and each of those lists the binding. Each side holds its own
// end of the links: TLinks, a slot list, or TLink, a single link. An end changes only together
// with the matching end on the other side, so the two sides never disagree, and no side
// writes the other's fields.
//
// One rule for every pair: linking what is already linked changes nothing and gives its slot;
// unlinking, from either side, clears both ends and runs each side's OnUnlink (where a side
// drops a default that named the other, or a client registration). Ends do not unlink when
// they are destroyed: their owner does it first, while its hooks can still run.
//
// The invariant: an end holds a peer exactly when the peer's end holds the end's owner. It is
// asserted, in debug builds, after every link and unlink, where a peer's end that does not
// answer in kind would break it.
#pragma once

#include "db/IBSlotList.h"

#include <cassert>
#include <functional>
#include <utility>

// What one end offers the end on the other side: to list, find and drop a Peer.
template <typename Peer>
class TLinkEnd {
public:
  // Lists peer and has the peer list this end's owner; returns peer's slot here, -1 for none.
  virtual int Link(Peer* peer) = 0;
  // Empties the slot, and this end's owner at the peer. An empty slot or -1: nothing.
  virtual void Unlink(int slot) = 0;
  // The slot that holds peer; -1 when it is not linked.
  virtual int Find(const Peer* peer) const = 0;

protected:
  ~TLinkEnd() = default;
};

// The invariant for one pair: `end` (Self's) holds peer exactly when `peerEnd` holds self.
template <typename Self, typename Peer>
bool LinksAgree(const TLinkEnd<Peer>& end, const Self& self, const TLinkEnd<Self>& peerEnd, const Peer& peer) {
  return (end.Find(&peer) >= 0) == (peerEnd.Find(&self) >= 0);
}

// Self's links to any number of Peers, kept in slots (see TSlotList).
template <typename Self, typename Peer>
class TLinks final : public TLinkEnd<Peer> {
public:
  // How to reach a peer's end of the links, the one that holds Self objects.
  using TPeerEnd = TLinkEnd<Self>& (*)(Peer&);

  TLinks(Self& self, TPeerEnd peerEnd) : self_(self), peerEnd_(peerEnd) {}
  TLinks(const TLinks&) = delete;
  TLinks& operator=(const TLinks&) = delete;

  // What this side does when a link is made or goes, whichever side made or dropped it.
  std::function<void(Peer&)> OnLink;
  std::function<void(Peer&)> OnUnlink;

  int Link(Peer* peer) override {
    if (!peer) return -1;
    if (const int slot = slots_.Find(peer); slot >= 0) return slot;
    const int slot = slots_.Add(peer);
    if (OnLink) OnLink(*peer);
    peerEnd_(*peer).Link(&self_);
    assert(LinksAgree(*this, self_, peerEnd_(*peer), *peer) && "the peer's end did not link back");
    return slot;
  }

  void Unlink(int slot) override {
    Peer* peer = slots_.Take(slot);
    if (!peer) return;
    if (OnUnlink) OnUnlink(*peer);
    TLinkEnd<Self>& other = peerEnd_(*peer);
    other.Unlink(other.Find(&self_));
    assert(LinksAgree(*this, self_, other, *peer) && "the peer's end did not unlink");
  }

  void UnlinkAll() {
    for (std::size_t i = 0; i < slots_.Size(); ++i) Unlink(static_cast<int>(i));
  }

  int Find(const Peer* peer) const override { return slots_.Find(peer); }
  int Count() const { return slots_.Count(); }
  const TSlotList<Peer>& Slots() const { return slots_; }

private:
  Self& self_;
  TPeerEnd peerEnd_;
  TSlotList<Peer> slots_;
};

// Self's link to at most one Peer; linking another leaves the first. Its only slot is 0.
template <typename Self, typename Peer>
class TLink final : public TLinkEnd<Peer> {
public:
  using TPeerEnd = TLinkEnd<Self>& (*)(Peer&);

  TLink(Self& self, TPeerEnd peerEnd) : self_(self), peerEnd_(peerEnd) {}
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  Peer* Get() const { return peer_; }
  // Links to peer, or only leaves the current one for nullptr.
  void Set(Peer* peer) {
    if (peer == peer_) return;
    Unlink(0);
    Link(peer);
  }
  // The slot Self has in the peer's end; -1 without a peer.
  int PeerSlot() const { return peer_ ? peerEnd_(*peer_).Find(&self_) : -1; }

  int Link(Peer* peer) override {
    if (!peer) return -1;
    if (peer == peer_) return 0;
    Unlink(0);
    peer_ = peer;
    peerEnd_(*peer).Link(&self_);
    assert(LinksAgree(*this, self_, peerEnd_(*peer), *peer) && "the peer's end did not link back");
    return 0;
  }

  void Unlink(int slot) override {
    if (slot != 0 || !peer_) return;
    Peer* peer = std::exchange(peer_, nullptr);
    TLinkEnd<Self>& other = peerEnd_(*peer);
    other.Unlink(other.Find(&self_));
    assert(LinksAgree(*this, self_, other, *peer) && "the peer's end did not unlink");
  }

  int Find(const Peer* peer) const override { return peer && peer == peer_ ? 0 : -1; }

private:
  Self& self_;
  TPeerEnd peerEnd_;
  Peer* peer_ = nullptr;
};
