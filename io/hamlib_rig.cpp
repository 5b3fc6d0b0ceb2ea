#include "io/hamlib_rig.h"

#include <hamlib/rig.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zerun {

namespace {

// The last error line Hamlib reported on this thread, as the reason behind
// its short error names ("IO error" because "failed to connect to ...").
thread_local std::string hamlib_last_error;

int KeepHamlibError(enum rig_debug_level_e level, rig_ptr_t, const char* format, va_list args) {
  if (level > RIG_DEBUG_ERR) return RIG_OK;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // "network_open: failed to connect" and "rig_open(1023): ..." lose the
  // name of Hamlib's function.
  const size_t colon = text.find(": ");
  if (colon != std::string::npos &&
      std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '(' || c == ')';
      })) {
    text.erase(0, colon + 2);
  }
  if (!text.empty()) hamlib_last_error = text;
  return RIG_OK;
}

// Once per process, before any other Hamlib call: its reports go to the
// function above only, and every back end is registered, so that later
// look-ups of a model only read Hamlib's tables.
void StartHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    rig_set_debug(RIG_DEBUG_ERR);
    rig_set_debug_callback(KeepHamlibError, nullptr);
    rig_load_all_backends();
  });
}

// Hamlib's name of an error, with the last error line it reported.
std::string Reason(int code) {
  std::string r = rigerror2(code);
  while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
  if (r.empty()) r = "error " + std::to_string(code);
  if (!hamlib_last_error.empty()) r += " (" + hamlib_last_error + ")";
  return r;
}

// Whether a failed command surely left the rig as it was: refusals and
// commands the rig does not have. Timeouts and I/O errors leave it unsure.
RigResult ResultOf(int code) {
  if (code == RIG_OK) return RigResult::kDone;
  switch (-code) {
    case RIG_EINVAL:
    case RIG_ENIMPL:
    case RIG_ERJCTED:
    case RIG_ENAVAIL:
    case RIG_ENTARGET:
    case RIG_EARG:
    case RIG_EVFO:
    case RIG_EDOM:
      return RigResult::kNotDone;
    default:
      return RigResult::kUnsure;
  }
}

bool SetConf(RIG* rig, const char* name, const std::string& value, std::string* error) {
  const int code = rig_set_conf(rig, rig_token_lookup(rig, name), value.c_str());
  if (code == RIG_OK) return true;
  *error = "Hamlib refused " + std::string(name) + " " + value + ": " + Reason(code);
  return false;
}

int CollectModel(const struct rig_caps* caps, rig_ptr_t data) {
  auto* models = static_cast<std::vector<RigModelInfo>*>(data);
  RigModelInfo m;
  m.model = static_cast<int>(caps->rig_model);
  m.maker = caps->mfg_name ? caps->mfg_name : "";
  m.name = caps->model_name ? caps->model_name : "";
  m.serial = caps->port_type == RIG_PORT_SERIAL || caps->port_type == RIG_PORT_DEVICE ||
             caps->port_type == RIG_PORT_PARALLEL;
  m.network = caps->port_type == RIG_PORT_NETWORK || caps->port_type == RIG_PORT_UDP_NETWORK;
  models->push_back(std::move(m));
  return 1;  // go on
}

}  // namespace

const std::vector<RigModelInfo>& RigModels() {
  static const std::vector<RigModelInfo> models = [] {
    StartHamlib();
    std::vector<RigModelInfo> all;
    rig_list_foreach(CollectModel, &all);
    std::sort(all.begin(), all.end(),
              [](const RigModelInfo& a, const RigModelInfo& b) { return a.model < b.model; });
    return all;
  }();
  return models;
}

std::optional<RigModelInfo> FindRigModel(int model) {
  const std::vector<RigModelInfo>& all = RigModels();
  auto it = std::lower_bound(all.begin(), all.end(), model,
                             [](const RigModelInfo& m, int n) { return m.model < n; });
  if (it == all.end() || it->model != model) return std::nullopt;
  return *it;
}

Sideband SidebandOfMode(const std::string& mode) {
  if (mode == "USB" || mode == "PKTUSB" || mode == "ECSSUSB") return Sideband::kUpper;
  if (mode == "LSB" || mode == "PKTLSB" || mode == "ECSSLSB") return Sideband::kLower;
  return Sideband::kUnknown;
}

HamlibRig::HamlibRig(RigSettings settings) : settings_(std::move(settings)) {
  StartHamlib();
}

HamlibRig::~HamlibRig() {
  Close();
}

RigResult HamlibRig::Open(std::string* error) {
  if (open_) return RigResult::kDone;
  hamlib_last_error.clear();
  rig_ = rig_init(static_cast<rig_model_t>(settings_.model));
  if (!rig_) {
    *error = "Hamlib has no rig model " + std::to_string(settings_.model);
    return RigResult::kNotDone;
  }
  bool ok = true;
  if (!settings_.port.empty()) ok = SetConf(rig_, "rig_pathname", settings_.port, error);
  // One exchange waits at most a second and is not repeated: a rig that has
  // gone quiet must not hold a transmission's start or end for long.
  ok = ok && SetConf(rig_, "timeout", "1000", error) && SetConf(rig_, "retry", "0", error);
  if (ok && settings_.baud > 0 && rig_->caps->port_type == RIG_PORT_SERIAL)
    ok = SetConf(rig_, "serial_speed", std::to_string(settings_.baud), error);
  if (ok) {
    switch (settings_.ptt) {
      case PttType::kCat:
        ok = SetConf(rig_, "ptt_type", "RIG", error);
        break;
      case PttType::kRts:
      case PttType::kDtr:
        ok = SetConf(rig_, "ptt_type", settings_.ptt == PttType::kRts ? "RTS" : "DTR", error) &&
             SetConf(rig_, "ptt_pathname",
                     settings_.pttPort.empty() ? settings_.port : settings_.pttPort, error);
        break;
      case PttType::kNone:
        break;
    }
  }
  if (ok) {
    hamlib_last_error.clear();
    const int code = rig_open(rig_);
    if (code != RIG_OK) {
      *error = "cannot be opened: " + Reason(code);
      ok = false;
    }
  }
  if (!ok) {
    rig_cleanup(rig_);
    rig_ = nullptr;
    return RigResult::kNotDone;
  }
  open_ = true;
  if (settings_.ptt == PttType::kRts || settings_.ptt == PttType::kDtr) {
    // Hamlib clears HUPCL on the ports it sets up; set on the PTT line's
    // port, the kernel drops RTS and DTR when the port is closed, also when
    // the program is killed.
    const int fd = rig_->state.pttport.fd;
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
      t.c_cflag |= HUPCL;
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  return RigResult::kDone;
}

RigResult HamlibRig::SetPtt(bool on, std::string* error) {
  if (settings_.ptt == PttType::kNone) return RigResult::kDone;
  if (!open_) {
    const RigResult opened = Open(error);
    if (opened != RigResult::kDone) return opened;
  }
  hamlib_last_error.clear();
  const int code = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
  if (code == RIG_OK) return RigResult::kDone;
  *error = std::string(on ? "did not key: " : "did not unkey: ") + Reason(code);
  return ResultOf(code);
}

RigResult HamlibRig::ReadDial(RigDial* out, std::string* error) {
  if (!open_) {
    const RigResult opened = Open(error);
    if (opened != RigResult::kDone) return opened;
  }
  hamlib_last_error.clear();
  freq_t hz = 0;
  int code = rig_get_freq(rig_, RIG_VFO_CURR, &hz);
  if (code != RIG_OK) {
    *error = "does not tell its frequency: " + Reason(code);
    return ResultOf(code);
  }
  out->hz = hz;
  out->mode.clear();
  out->sideband = Sideband::kUnknown;
  rmode_t mode = RIG_MODE_NONE;
  pbwidth_t width = 0;
  hamlib_last_error.clear();
  code = rig_get_mode(rig_, RIG_VFO_CURR, &mode, &width);
  if (code == RIG_OK) {
    out->mode = rig_strrmode(mode);
    out->sideband = SidebandOfMode(out->mode);
  } else if (ResultOf(code) == RigResult::kUnsure) {
    // A rig without a mode command still has a frequency; one that stopped
    // answering does not.
    *error = "does not tell its mode: " + Reason(code);
    return RigResult::kUnsure;
  }
  return RigResult::kDone;
}

void HamlibRig::Close() {
  if (!rig_) return;
  if (open_) rig_close(rig_);
  rig_cleanup(rig_);
  rig_ = nullptr;
  open_ = false;
}

}  // namespace zerun
