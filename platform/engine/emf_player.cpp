#include "platform/engine/emf_player.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/emf/emf_records.h"
#include "platform/engine/bytes.h"
#include "platform/engine/dc_state.h"
#include "platform/engine/geometry.h"
#include "platform/engine/limits.h"

namespace kavo::engine {
namespace {

constexpr std::uint32_t kMinHeader = 88;

struct HeaderInfo {
    std::uint32_t headerSize = 0;
    std::uint32_t length = 0;  // nBytes: the file is its first nBytes bytes
    std::uint32_t handles = 0;
    RECTL bounds{}, frame{};
    SIZEL device{}, millimeters{};
};

bool ReadHeader(const std::uint8_t* emf, std::size_t size, HeaderInfo* h) {
    if (!emf || size < kMinHeader) return false;
    if (Get32(emf) != EMR_HEADER || Get32(emf + 40) != ENHMETA_SIGNATURE) return false;
    h->headerSize = Get32(emf + 4);
    h->length = Get32(emf + 48);
    if (h->length > size || h->headerSize < kMinHeader || h->headerSize % 4 != 0 ||
        h->headerSize > h->length) {
        return false;
    }
    auto rect = [&](std::size_t at) {
        return RECTL{GetS32(emf + at), GetS32(emf + at + 4), GetS32(emf + at + 8),
                     GetS32(emf + at + 12)};
    };
    h->bounds = rect(8);
    h->frame = rect(24);
    h->handles = Get16(emf + 56);
    h->device = {GetS32(emf + 72), GetS32(emf + 76)};
    h->millimeters = {GetS32(emf + 80), GetS32(emf + 84)};
    return true;
}

DeviceMetrics PictureMetrics(const HeaderInfo& h) {
    DeviceMetrics m;
    // A header without a usable device keeps the display's default; DcState needs sizes > 0.
    if (h.device.cx > 0 && h.device.cy > 0 && h.millimeters.cx > 0 && h.millimeters.cy > 0) {
        m.horzRes = h.device.cx;
        m.vertRes = h.device.cy;
        m.horzSize = h.millimeters.cx;
        m.vertSize = h.millimeters.cy;
    }
    return m;
}

bool SameAffine(const Affine& a, const Affine& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx &&
           a.dy == b.dy;
}

class Player {
  public:
    Player(const HeaderInfo& h, Device& target, const Affine& placement)
        : target_(target), pic_(PictureMetrics(h)), placement_(placement) {
        const DcState& t = target.State();
        targetWorld_ = t.WorldToPage();
        regionMap_ = placement.Then(t.WorldToDevice());
        baseDepth_ = t.SaveDepth();
        map_.assign(std::size_t(h.handles) + 1, 0);
        scratch_.reserve(256);
        // Playback runs in advanced mode, so that the picture's world transforms take effect.
        pic_.SetGraphicsMode(GM_ADVANCED);
    }

    void Begin(std::size_t pictureBytes) {
        // A played picture comes out about as long as it went in.
        target_.ExpectRecordBytes(pictureBytes);
        Fixed<8> save(EMR_SAVEDC);
        target_.Emit(save.b, 8);
        EmitDefaults();
        EmitTransform();
    }
    void Play(const std::uint8_t* r, std::uint32_t size);
    void End();

  private:
    template <std::size_t N>
    struct Fixed {
        std::uint8_t b[N] = {};
        explicit Fixed(std::uint32_t type) {
            Put32(b, type);
            Put32(b + 4, N);
        }
    };
    // A picture's records assume the state of a new DC, as the platform's playback gives them:
    // whatever the target was left with (a pen, a text colour, an alignment) must not leak into
    // the picture. Only what differs is written, so a new recording gets nothing extra.
    void EmitDefaults() {
        const DcState::Fields& t = target_.State().Current();
        const DcState::Fields d{};
        auto set = [&](std::uint32_t type, std::uint32_t now, std::uint32_t want) {
            if (now == want) return;
            Fixed<12> rec(type);
            Put32(rec.b + 8, want);
            target_.Emit(rec.b, 12);
        };
        set(EMR_SETTEXTCOLOR, t.textColor, d.textColor);
        set(EMR_SETBKCOLOR, t.bkColor, d.bkColor);
        set(EMR_SETBKMODE, std::uint32_t(t.bkMode), std::uint32_t(d.bkMode));
        set(EMR_SETTEXTALIGN, t.textAlign, d.textAlign);
        set(EMR_SETROP2, std::uint32_t(t.rop2), std::uint32_t(d.rop2));
        set(EMR_SETARCDIRECTION, std::uint32_t(t.arcDirection), std::uint32_t(d.arcDirection));
        set(EMR_SETPOLYFILLMODE, std::uint32_t(t.polyFillMode), std::uint32_t(d.polyFillMode));
        set(EMR_SETSTRETCHBLTMODE, std::uint32_t(t.stretchBltMode),
            std::uint32_t(d.stretchBltMode));
        set(EMR_SELECTOBJECT, t.pen, d.pen);
        set(EMR_SELECTOBJECT, t.brush, d.brush);
        set(EMR_SELECTOBJECT, t.font, d.font);
    }
    Affine Composed() const { return pic_.WorldToDevice().Then(placement_).Then(targetWorld_); }
    void EmitTransform() {
        const Affine a = Composed();
        const XFORM x = a.ToXform();
        Fixed<32> rec(EMR_SETWORLDTRANSFORM);
        std::memcpy(rec.b + 8, &x, sizeof x);
        target_.Emit(rec.b, 32);
        emitted_ = a;
        dirty_ = false;
    }
    void Flush() {
        if (dirty_ && !SameAffine(Composed(), emitted_)) EmitTransform();
        dirty_ = false;
    }
    // The target's slot of a picture object, 0 when the picture has none there.
    std::uint32_t Mapped(std::uint32_t index) const {
        return index < map_.size() ? map_[index] : 0;
    }
    void EmitDelete(std::uint32_t targetIndex) {
        Fixed<12> del(EMR_DELETEOBJECT);
        Put32(del.b + 8, targetIndex);
        target_.Emit(del.b, 12);
    }
    std::uint8_t* Copy(const std::uint8_t* r, std::uint32_t size) {
        scratch_.assign(r, r + size);
        return scratch_.data();
    }
    // Moves the region from the picture's device units to the target's; false when its data do
    // not hold together.
    bool MapRegion(std::uint8_t* r, std::uint32_t size, std::uint32_t cbAt, std::uint32_t dataAt);

    Device& target_;
    DcState pic_;
    Affine placement_;
    Affine targetWorld_;
    Affine regionMap_;
    Affine emitted_;
    bool dirty_ = false;
    int baseDepth_ = 0;
    std::vector<std::uint32_t> map_;
    std::vector<std::uint8_t> scratch_;
};

bool Player::MapRegion(std::uint8_t* r, std::uint32_t size, std::uint32_t cbAt,
                       std::uint32_t dataAt) {
    if (!FitsIn(cbAt, 4, size)) return false;
    const std::uint32_t cb = Get32(r + cbAt);
    if (cb == 0) return true;  // no region (a clip reset)
    if (cb < 32 || !FitsIn(dataAt, cb, size)) return false;
    std::uint8_t* h = r + dataAt;
    const std::uint64_t n = Get32(h + 8);
    if (n * 16 > cb - 32) return false;
    if (regionMap_.IsIdentity()) return true;
    Box all;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint8_t* p = h + 32 + i * 16;
        Box b;
        const double l = GetS32(p), t = GetS32(p + 4), rr = GetS32(p + 8), bb = GetS32(p + 12);
        b.AddMapped(regionMap_, l, t);
        b.AddMapped(regionMap_, rr, t);
        b.AddMapped(regionMap_, l, bb);
        b.AddMapped(regionMap_, rr, bb);
        if (b.empty) continue;
        Put32(p, static_cast<std::uint32_t>(RoundToLong(b.l)));
        Put32(p + 4, static_cast<std::uint32_t>(RoundToLong(b.t)));
        Put32(p + 8, static_cast<std::uint32_t>(RoundToLong(b.r)));
        Put32(p + 12, static_cast<std::uint32_t>(RoundToLong(b.b)));
        all.Add(b);
    }
    if (n == 0) {
        const double l = GetS32(h + 16), t = GetS32(h + 20), rr = GetS32(h + 24),
                     bb = GetS32(h + 28);
        all.AddMapped(regionMap_, l, t);
        all.AddMapped(regionMap_, rr, bb);
    }
    if (!all.empty) {
        Put32(h + 16, static_cast<std::uint32_t>(RoundToLong(all.l)));
        Put32(h + 20, static_cast<std::uint32_t>(RoundToLong(all.t)));
        Put32(h + 24, static_cast<std::uint32_t>(RoundToLong(all.r)));
        Put32(h + 28, static_cast<std::uint32_t>(RoundToLong(all.b)));
    }
    return true;
}

// What playback does with each record type, looked up once per record. Types the format leaves
// unused are skipped: playback, like the platform's, has nothing to do for them, so none reaches
// the target (where independent readers would refuse the recording).
enum class Action : std::uint8_t { Skip, Mapping, Save, Restore, Create, UsesObject, Region, Copy };

constexpr Action ActionFor(emf::Role role) {
    switch (role) {
        case emf::Role::Frame:
            return Action::Skip;
        case emf::Role::Mapping:
            return Action::Mapping;
        case emf::Role::Save:
            return Action::Save;
        case emf::Role::Restore:
            return Action::Restore;
        case emf::Role::Create:
            return Action::Create;
        case emf::Role::UseObject:
            return Action::UsesObject;
        case emf::Role::Region:
            return Action::Region;
        case emf::Role::Draw:
        case emf::Role::Path:
        case emf::Role::Clip:
        case emf::Role::State:
        case emf::Role::Comment:
        case emf::Role::Other:
            return Action::Copy;
    }
    return Action::Skip;
}

constexpr std::uint32_t kActionTypes = emf::kLastRecordType + 1;

constexpr std::array<Action, kActionTypes> kActions = [] {
    std::array<Action, kActionTypes> a{};
    for (std::uint32_t t = 0; t < kActionTypes; ++t) {
        a[t] = emf::Listed(t) ? ActionFor(emf::kRecordTable[t].role) : Action::Skip;
    }
    return a;
}();
static_assert(kActions[EMR_HEADER] == Action::Skip && kActions[EMR_EOF] == Action::Skip);
static_assert(kActions[0] == Action::Skip && kActions[69] == Action::Skip);

void Player::Play(const std::uint8_t* r, std::uint32_t size) {
    const std::uint32_t type = Get32(r);
    const Action action = type < kActionTypes ? kActions[type] : Action::Skip;
    if (action == Action::Copy) {
        Flush();
        target_.Emit(r, size);
        return;
    }
    if (action == Action::Skip) return;

    if (action == Action::Mapping) {
        pic_.Apply(r, size);
        dirty_ = true;
        return;
    }
    if (action == Action::Save) {
        Flush();
        pic_.Apply(r, size);
        target_.Emit(r, size);
        return;
    }
    if (action == Action::Restore) {
        // Within the picture's own levels only; the record the target gets counts up from its
        // own stack, which holds the playback's save below the picture's.
        if (size < 12 || !pic_.CanRestore(GetS32(r + 8))) return;
        const int before = pic_.SaveDepth();
        pic_.Apply(r, size);
        Fixed<12> rec(EMR_RESTOREDC);
        Put32(rec.b + 8, static_cast<std::uint32_t>(-(before - pic_.SaveDepth())));
        target_.Emit(rec.b, 12);
        // Transforms are flushed before every save, so the restored level has this one.
        emitted_ = Composed();
        dirty_ = false;
        return;
    }

    Flush();
    const emf::RecordInfo& info = emf::kRecordTable[type];
    if (action == Action::Create) {
        if (size < 12) return;
        const std::uint32_t index = Get32(r + 8);
        if (index == 0 || index >= map_.size()) return;
        if (map_[index]) {
            EmitDelete(map_[index]);  // a slot filled again without a delete
            map_[index] = 0;
        }
        const std::uint32_t slot = target_.AllocObjectIndex();
        if (slot == 0) return;  // the target's table is full: the object and its uses go
        std::uint8_t* c = Copy(r, size);
        Put32(c + 8, slot);
        target_.Emit(c, size);
        map_[index] = slot;
        return;
    }
    if (action == Action::UsesObject) {
        if (size < 12) return;
        const std::uint32_t index = Get32(r + 8);
        if (index & ENHMETA_STOCK_OBJECT) {
            // Validation let through only the stock objects these records may name (the default
            // colour space among them, which a colour-space record selects).
            if (info.Has(emf::kSelects)) target_.Emit(r, size);
            return;
        }
        const std::uint32_t slot = Mapped(index);
        if (slot == 0) return;
        std::uint8_t* c = Copy(r, size);
        Put32(c + 8, slot);
        target_.Emit(c, size);
        if (info.Has(emf::kFreesObject)) map_[index] = 0;
        return;
    }
    // Action::Region: the records whose checker finds the region where the list says.
    std::uint8_t* c = Copy(r, size);
    if (const std::uint32_t brushAt = info.p1) {
        if (!FitsIn(brushAt, 4, size)) return;
        const std::uint32_t brush = Get32(c + brushAt);
        if (!(brush & ENHMETA_STOCK_OBJECT)) {
            const std::uint32_t slot = Mapped(brush);
            if (slot == 0) return;
            Put32(c + brushAt, slot);
        }
    }
    // A clip region (the region record that draws nothing, so has no bounds) is given in device
    // units and moves with the placement; the region of a painting record is in logical units,
    // which the emitted world transform maps already.
    if (info.role == emf::Role::Region && !info.Has(emf::kBounds) &&
        !MapRegion(c, size, info.p0, info.p2)) {
        return;
    }
    target_.Emit(c, size);
}

void Player::End() {
    Fixed<12> rec(EMR_RESTOREDC);
    const int levels = target_.State().SaveDepth() - baseDepth_;
    if (levels > 0) {
        Put32(rec.b + 8, static_cast<std::uint32_t>(-levels));
        target_.Emit(rec.b, 12);
    }
    // The picture's objects die with its playback, as its handle table does on the platform.
    for (std::size_t i = 1; i < map_.size(); ++i) {
        if (map_[i]) EmitDelete(map_[i]);
        map_[i] = 0;
    }
}

bool UsablePlacement(const Affine& a) {
    return std::isfinite(a.m11) && std::isfinite(a.m12) && std::isfinite(a.m21) &&
           std::isfinite(a.m22) && std::isfinite(a.dx) && std::isfinite(a.dy) &&
           a.Determinant() != 0;
}

}  // namespace

bool PlayEnhRecords(const std::uint8_t* emf, std::size_t size,
                    std::span<const std::uint32_t> skipped, Device& target,
                    const Affine& placement) {
    HeaderInfo h;
    if (!ReadHeader(emf, size, &h)) return false;
    // An empty destination shows nothing; the picture is still sound.
    if (!UsablePlacement(placement)) return true;

    Player player(h, target, placement);
    player.Begin(h.length);
    std::uint64_t at = h.headerSize;
    const std::uint64_t end = h.length;
    std::size_t nextSkip = 0;
    while (FitsIn(at, 8, end)) {
        const std::uint8_t* r = emf + at;
        const std::uint32_t type = Get32(r), rsize = Get32(r + 4);
        // The bytes were validated; this guards against a caller that did not.
        if (rsize < 8 || rsize % 4 != 0 || !FitsIn(at, rsize, end)) break;
        if (type == EMR_EOF) break;
        while (nextSkip < skipped.size() && skipped[nextSkip] < at) ++nextSkip;
        if (nextSkip < skipped.size() && skipped[nextSkip] == at) {
            ++nextSkip;
        } else {
            player.Play(r, rsize);
        }
        at += rsize;
    }
    player.End();
    return true;
}

Affine PlacementForRect(const std::uint8_t* emf, std::size_t size, const RECT& rect) {
    HeaderInfo h;
    if (!ReadHeader(emf, size, &h)) return Affine{};
    // The frame in the picture's device units; a picture without a frame is placed by its
    // bounds (the widths are right minus left, as the loader measures frames).
    double l = 0, t = 0, w = 0, hgt = 0;
    if (h.device.cx > 0 && h.device.cy > 0 && h.millimeters.cx > 0 && h.millimeters.cy > 0) {
        const double kx = double(h.device.cx) / (h.millimeters.cx * 100.0);
        const double ky = double(h.device.cy) / (h.millimeters.cy * 100.0);
        l = h.frame.left * kx;
        t = h.frame.top * ky;
        w = (double(h.frame.right) - h.frame.left) * kx;
        hgt = (double(h.frame.bottom) - h.frame.top) * ky;
    }
    if (!(w > 0) || !(hgt > 0)) {
        l = h.bounds.left;
        t = h.bounds.top;
        w = double(h.bounds.right) - h.bounds.left;
        hgt = double(h.bounds.bottom) - h.bounds.top;
    }
    if (!(w > 0) || !(hgt > 0)) return Affine{};
    Affine a;
    a.m11 = (double(rect.right) - rect.left) / w;
    a.m22 = (double(rect.bottom) - rect.top) / hgt;
    a.dx = rect.left - l * a.m11;
    a.dy = rect.top - t * a.m22;
    return a;
}

}  // namespace kavo::engine
