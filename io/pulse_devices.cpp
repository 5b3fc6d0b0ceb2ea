/*
 * Asks the PulseAudio server for its sources and sinks and turns them into the program's device
 * list, and sorts server errors into the program's kinds of open failure. Requests are
 * asynchronous: the callbacks fill a DeviceList on the mainloop thread and signal, while
 * ListPulseDevices waits for one request after another. It must be called with the link open and
 * locked.
 */
#include <pulse/pulseaudio.h>

#include "io/pulse_link.h"
#include "io/pulse_sound.h"

namespace zerun {

namespace {

// Lives on the stack of ListPulseDevices and is shared by the three callbacks, so no request may
// outlast that call.
struct DeviceList {
  PulseLink* link;
  std::vector<AudioDeviceInfo>* out;
  std::string defaultSource, defaultSink;
};

void ServerInfo(pa_context*, const pa_server_info* i, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (i) {
    l->defaultSource = i->default_source_name ? i->default_source_name : "";
    l->defaultSink = i->default_sink_name ? i->default_sink_name : "";
  }
  l->link->Signal();
}

// Runs once per source with eol at 0, then a last time with eol nonzero and no source: positive at
// the end of the list, negative on an error. Only that last call wakes the waiter.
void SourceInfo(pa_context*, const pa_source_info* i, int eol, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (eol == 0 && i) {
    AudioDeviceInfo d;
    d.index = static_cast<int>(i->index);
    d.name = i->name ? i->name : "";
    d.description = i->description ? i->description : "";
    d.hostApi = "PulseAudio";
    d.maxInputs = i->sample_spec.channels;
    d.defaultInput = d.name == l->defaultSource;
    l->out->push_back(d);
  }
  if (eol) l->link->Signal();
}

void SinkInfo(pa_context*, const pa_sink_info* i, int eol, void* self) {
  auto* l = static_cast<DeviceList*>(self);
  if (eol == 0 && i) {
    AudioDeviceInfo d;
    d.index = static_cast<int>(i->index);
    d.name = i->name ? i->name : "";
    d.description = i->description ? i->description : "";
    d.hostApi = "PulseAudio";
    d.maxOutputs = i->sample_spec.channels;
    d.defaultOutput = d.name == l->defaultSink;
    l->out->push_back(d);
  }
  if (eol) l->link->Signal();
}

}  // namespace

bool ListPulseDevices(PulseLink& link, std::vector<AudioDeviceInfo>* out, int* error) {
  // The server's defaults are fetched first because the other two callbacks compare each name with
  // them. The first failure ends the chain, and entries already added stay in *out.
  DeviceList list{&link, out, "", ""};
  pa_context* c = link.Context();
  const bool ok =
      link.Finish(pa_context_get_server_info(c, &ServerInfo, &list), kPulseOpenSeconds) &&
      link.Finish(pa_context_get_source_info_list(c, &SourceInfo, &list), kPulseOpenSeconds) &&
      link.Finish(pa_context_get_sink_info_list(c, &SinkInfo, &list), kPulseOpenSeconds);
  // A link that is still up means the server did not complete the request; this is reported as a
  // timeout. Otherwise the connection's own error tells more.
  if (!ok) *error = link.Ready() ? PA_ERR_TIMEOUT : link.Errno();
  return ok;
}

bool PulseSystem::Available(std::string* error) {
  PulseLink link;
  int e = 0;
  if (link.Open(&e)) return true;
  if (error) *error = pa_strerror(e);
  return false;
}

bool PulseSystem::Devices(std::vector<AudioDeviceInfo>* out, std::string* error) {
  PulseLink link;
  int e = 0;
  bool ok = link.Open(&e);
  if (ok) {
    // The mainloop thread is running by now, so requests on the context need its lock.
    link.Lock();
    ok = ListPulseDevices(link, out, &e);
    link.Unlock();
  }
  if (!ok) *error = pa_strerror(e);
  return ok;
}

OpenFailure PulseOpenFailure(int e) {
  switch (e) {
    case PA_ERR_NOENTITY:
      return OpenFailure::kBadDevice;
    case PA_ERR_BUSY:
    case PA_ERR_EXIST:
      return OpenFailure::kBusy;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_MODINITFAILED:
      return OpenFailure::kNoDriver;
    case PA_ERR_TOOLARGE:
      return OpenFailure::kNoMemory;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_INVALID:
      return OpenFailure::kFormat;
    default:
      return OpenFailure::kOther;
  }
}

}  // namespace zerun
