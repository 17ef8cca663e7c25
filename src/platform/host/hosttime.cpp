// Time and calendar of the host core: the host's zone, read once and again only when TZ
// changes at a file-time call (the clock reads TZ once); the local clock of the stand-ins; wall-clock and packed DOS forms of an instant; the
// time stamps of open files in the packed local form. Host code.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/hostfs.h"
#include "platform/packing.h"

namespace hostfs {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The date and the second of its day of wall-clock seconds since 1970-01-01 00:00.
void civilOfWallSeconds(int64_t wallSeconds, int64_t& year, unsigned& month, unsigned& day, int64_t& secondOfDay) {
    const int64_t days = floorDiv(wallSeconds, 86400);
    secondOfDay = wallSeconds - days * 86400;
    civilFromDays(days, year, month, day);
}

}  // namespace

namespace {

// Counts the zone's readings, so that the clock's fields of a second are made again when a
// file-time call has taken up a changed TZ.
constinit uint32_t zoneReadings = 0;

}  // namespace

bool prepareZone() {
    static bool ready = false;
    static bool hadZone = false;
    static std::string* zone = new std::string;  // never destroyed: usable to the very end
    const char* now = std::getenv("TZ");
    if (ready && hadZone == (now != nullptr) && (now == nullptr || *zone == now)) return false;
    tzset();
    ready = true;
    hadZone = now != nullptr;
    *zone = now != nullptr ? now : "";
    ++zoneReadings;
    return true;
}

void localTimeOf(int64_t utcSeconds, struct tm& local) {
    // The fields of the last second asked for: a log line asks for its date and its time.
    // Zone offsets change only at whole seconds, so the same second has the same fields. The
    // clock takes TZ at its first reading, not at every one: the environment is searched
    // only once.
    static bool known = false;
    static bool zoneTaken = false;
    static int64_t knownSeconds = 0;
    static uint32_t knownZone = 0;
    static struct tm knownFields {};
    if (!zoneTaken) {
        prepareZone();
        zoneTaken = true;
    }
    if (!known || knownSeconds != utcSeconds || knownZone != zoneReadings) {
        const auto t = static_cast<time_t>(utcSeconds);
        knownFields = tm{};
        known = localtime_r(&t, &knownFields) != nullptr;
        knownSeconds = utcSeconds;
        knownZone = zoneReadings;
    }
    local = knownFields;
}

namespace {

// The clock as VELKOR_HOST_CLOCK sets it.
struct SetClock {
    bool settingRead = false;
    bool set = false;
    int64_t startNanoseconds = 0;  // UTC, since 1970
    int64_t stepNanoseconds = 0;   // per reading; 0: the host's own clock moves it
    int64_t readings = 0;
    struct timespec hostStart {};
};

// "YYYY-MM-DD HH:MM:SS[.fraction][+N(ms|us)]"; false for anything else.
bool parseClock(const char* text, SetClock& c) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
        return false;
    const char* at = text + used;
    int64_t fraction = 0;
    if (*at == '.') {
        int64_t scale = 100000000;
        for (++at; *at >= '0' && *at <= '9'; ++at, scale /= 10) fraction += (*at - '0') * scale;
    }
    if (*at == '+') {
        char* end = nullptr;
        const long long step = std::strtoll(at + 1, &end, 10);
        if (std::strcmp(end, "ms") == 0)
            c.stepNanoseconds = step * 1000000;
        else if (std::strcmp(end, "us") == 0)
            c.stepNanoseconds = step * 1000;
        else
            return false;
    } else if (*at != 0) {
        return false;
    }
    int64_t utc = 0;
    const int64_t wall = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                         hour * 3600 + minute * 60 + second;
    if (!utcOfLocal(wall, utc)) return false;
    c.startNanoseconds = utc * 1000000000 + fraction;
    return true;
}

}  // namespace

void localNow(LocalClock& clock) {
    static SetClock* c = new SetClock;  // never destroyed: read to the very end
    if (!c->settingRead) {
        c->settingRead = true;
        if (const char* setting = std::getenv("VELKOR_HOST_CLOCK")) c->set = parseClock(setting, *c);
        clock_gettime(CLOCK_MONOTONIC, &c->hostStart);
    }
    struct timespec now {};
    if (c->set) {
        int64_t at = c->startNanoseconds;
        if (c->stepNanoseconds != 0) {
            at += c->stepNanoseconds * c->readings++;
        } else {
            struct timespec host {};
            clock_gettime(CLOCK_MONOTONIC, &host);
            at += (host.tv_sec - c->hostStart.tv_sec) * 1000000000 + (host.tv_nsec - c->hostStart.tv_nsec);
        }
        now.tv_sec = static_cast<time_t>(at / 1000000000);
        now.tv_nsec = static_cast<long>(at % 1000000000);
    } else {
        clock_gettime(CLOCK_REALTIME, &now);
    }
    localTimeOf(now.tv_sec, clock.fields);
    clock.nanoseconds = static_cast<uint32_t>(now.tv_nsec);
}

int64_t utcOffsetAt(int64_t utcSeconds) {
    prepareZone();  // localtime_r alone may keep an old TZ
    const auto t = static_cast<time_t>(utcSeconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

bool utcOfLocal(int64_t localSeconds, int64_t& utcSeconds) {
    int64_t year = 0, secondOfDay = 0;
    unsigned month = 0, day = 0;
    civilOfWallSeconds(localSeconds, year, month, day, secondOfDay);
    if (year < 1601 || year > 30827) return false;
    struct tm fields {};
    fields.tm_year = static_cast<int>(year - 1900);
    fields.tm_mon = static_cast<int>(month) - 1;
    fields.tm_mday = static_cast<int>(day);
    fields.tm_hour = static_cast<int>(secondOfDay / 3600);
    fields.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    fields.tm_sec = static_cast<int>(secondOfDay % 60);
    fields.tm_isdst = -1;
    errno = 0;
    const time_t t = mktime(&fields);
    if (t == static_cast<time_t>(-1) && errno != 0) return false;
    utcSeconds = static_cast<int64_t>(t);
    return true;
}

bool packCivil(int64_t wallSeconds, uint32_t& packed) {
    int64_t year = 0, secondOfDay = 0;
    unsigned month = 0, day = 0;
    civilOfWallSeconds(wallSeconds, year, month, day, secondOfDay);
    if (year < 1980 || year > 2107) return false;
    const auto second = static_cast<uint32_t>(secondOfDay);
    packed = packing::packStamp({static_cast<uint32_t>(year), month, day, second / 3600, second / 60 % 60, second % 60});
    return true;
}

bool unpackCivil(uint32_t packed, int64_t& wallSeconds) {
    static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const packing::Stamp s = packing::unpackStamp(packed);
    const int64_t year = s.year;
    const unsigned month = s.month, day = s.day, hour = s.hour, minute = s.minute, second = s.second;
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return false;
    wallSeconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

bool packLocal(int64_t utcSeconds, uint32_t& packed) { return packCivil(utcSeconds + utcOffsetAt(utcSeconds), packed); }

bool unpackLocal(uint32_t packed, int64_t& utcSeconds) {
    int64_t wall = 0;
    return unpackCivil(packed, wall) && utcOfLocal(wall, utcSeconds);
}

Outcome packedLocalTime(int fd, uint32_t& packed) {
    FileTimes t{};
    const Outcome o = fileTimes(fd, t);
    if (o != Outcome::ok) return o;
    return packLocal(t.modification.seconds, packed) ? Outcome::ok : Outcome::invalidParameter;
}

Outcome setPackedLocalTime(int fd, uint32_t packed) {
    Timestamp t{0, 0};
    if (!unpackLocal(packed, t.seconds)) return Outcome::invalidParameter;
    return setFileTimes(fd, nullptr, &t);
}

}  // namespace hostfs
