/*
 * Runs the depth recorder from a periodic tick: it keeps the counter's port open, takes the newest
 * frame from the state shared with the worker, sends waiting commands and writes a record when one
 * is due. Dialog calls that change depth or window store values and set pending flags, which a
 * later tick turns into commands. tag_ describes the status line and also drives the port retries,
 * so both must be kept in step. Lengths are held in centimetres and counter time in hundredths of
 * a second; step_ converts between centimetres and counts.
 */
#include "recorder/recorder_core.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "common/filetime.h"
#include "common/last_error.h"

namespace qv {

namespace {
constexpr char kNotRecording[] = "Регистрация в файл не ведется";
constexpr char kRecordingInto[] = "Регистрация ведется в файл ";
constexpr char kWriteError[] = "Ошибка при записи в файл ";
constexpr char kTimeFailure[] = "Сбой времени в счетчике импульсов глубины. Прекращена регистрация !";
constexpr char kCaptionError[] = "Ошибка";
constexpr char kLinkNotUsable[] = "Текущий порт не возможно использовать для связи со счетчиком импульсов глубины";
constexpr char kSendFailed[] = "Не удалось отослать команду и данные в счетчик импульсов глубины";
constexpr char kStoreFailed[] = "Не удалось сохранить установки программы:\n";
constexpr char kCaptureQuestion[] =
    "Будет активизирован режим \"Захват глубины по магнитной метке\".\n"
    "По первой же магнитной метке глубина установится равной значению ожидаемой магнитной метки.\n"
    "Ожидание магнитной метки производится только на расстоянии 100 м от текущей глубины\n\nПродолжить ?";

int32_t SaturateI32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
}  // namespace

// Red sits in the lowest byte and blue in the highest, so yellow, red plus green, is 0x00FFFF.
uint32_t ColourValue(StatusColour c) {
  switch (c) {
    case StatusColour::Red: return 0x0000FF;
    case StatusColour::Yellow: return 0x00FFFF;
    case StatusColour::Green: return 0x00FF00;
  }
  return 0;
}

RecorderCore::RecorderCore(Services services, RecorderDisplay* display, RecorderSettings settings,
                           RecorderSettingsStore* store, CounterWorker::LinkFactory factory,
                           RecorderOptions options)
    : services_(services),
      display_(display ? display : &nullDisplay_),
      settings_(std::move(settings)),
      store_(store),
      options_(options),
      worker_(shared_, services.notifier, std::move(factory)) {
  // The step is a divisor in every conversion to counts, so zero and negative values are raised to
  // 0.0001. The raised value goes back into settings_, to be stored with the next change.
  step_ = std::max(settings_.stepCm, 0.0001);
  settings_.stepCm = step_;
  markDistance_ = settings_.markDistanceCm;
  windowWidth_ = settings_.windowWidthCm;
  correctionOn_ = settings_.correctionOn;
}

RecorderCore::~RecorderCore() {
  // The worker works on shared_, a member of this object, so it has to end before the members are
  // destroyed.
  worker_.Post(kWorkerEndOnClose);
  worker_.Join();
  file_.Close();
}

void RecorderCore::Start() {
  display_->NextFileEnabled(false);
  worker_.Start();
  services_.pacer->Sleep(100);
  tag_ = LabelTag::PortToOpen;  // the first tick opens the port
}

void RecorderCore::StartWithoutThread() {
  display_->NextFileEnabled(false);
  tag_ = LabelTag::PortToOpen;
}

std::string RecorderCore::Fixed(double v, int decimals) const {
  return FixedText(v, decimals, options_.decimalSeparator);
}

void RecorderCore::Status(const std::string& text, StatusColour colour, LabelTag tag) {
  display_->ShowStatus(text, colour);
  // Texts of the recording flows do not hide a port that is still to be
  // opened (PortToOpen and OpenRequested drive the port retries).
  if (tag_ != LabelTag::PortToOpen && tag_ != LabelTag::OpenRequested) tag_ = tag;
}

// The direction is read back from the text that UpdateSpeed last showed. Down is +1 because depth
// grows downwards. Until a speed has been measured, and at standstill, the result is 0, and a
// passed mark is then expected again at the same depth.
int RecorderCore::Direction() const {
  if (directionText_ == kTextDown) return 1;
  if (directionText_ == kTextUp) return -1;
  return 0;
}

void RecorderCore::Tick() {
  // A message box shown from a tick runs a nested event loop in which the
  // timer keeps firing; those ticks are skipped.
  if (inTick_) return;
  // The destructor clears the flag on each way out, early returns and exceptions included; a flag
  // left set would make all later ticks return at once.
  struct Guard {
    bool& f;
    explicit Guard(bool& flag) : f(flag) { f = true; }
    ~Guard() { f = false; }
  } guard(inTick_);

  if (!KeepPortOpen()) return;
  FirstUsableTick();
  bool countChanged = false;
  bool statusEvent = false;
  if (!TakeLatestFrame(countChanged, statusEvent)) return;
  SendPendingCommands();
  // markBit_ keeps the last frame's value, so while it is set each recording tick writes a record,
  // even without a new frame.
  if (recording_) RecordingStep(countChanged, statusEvent || markBit_);
  UpdateSpeed();
  UpdateMarkLight();
}

// 1. An unusable port is retried every second tick.
bool RecorderCore::KeepPortOpen() {
  if (worker_.LinkUsable()) return true;
  // PostOpen is a request whose outcome shows in LinkUsable on a later tick, so the two tags take
  // turns: one tick asks for the port, the next reports it as unusable and arms another attempt. A
  // line lost during normal work enters through the else branch, so its error is shown before the
  // first retry.
  if (tag_ == LabelTag::PortToOpen) {
    worker_.PostOpen(settings_.linkKind, settings_.port);
    tag_ = LabelTag::OpenRequested;
  } else {
    tag_ = LabelTag::PortToOpen;
    display_->ShowStatus(PortUnusableText(settings_.linkKind, settings_.port), StatusColour::Red);
  }
  return false;
}

// 2. The first usable tick.
void RecorderCore::FirstUsableTick() {
  // The port may become usable just after a failed attempt was reported; that counts as an
  // answered request too. Setting the tag to Usable below makes the rest run once per opening.
  if (tag_ == LabelTag::PortToOpen) tag_ = LabelTag::OpenRequested;
  if (tag_ != LabelTag::OpenRequested) return;
  tag_ = LabelTag::Usable;
  // Zero makes UpdateSpeed take a new reference instead of measuring across the gap, and lets the
  // automatic correction run without waiting.
  speedRefTime_ = 0;
  nextCorrectionTick_ = 0;
  if (!recording_) {
    display_->ShowStatus(kNotRecording, StatusColour::Red);
    counterTime_ = 0;
    depth_ = 0;
  }
  // While recording (the port came back after the line had gone) the
  // counter time and depth stay: a record due before the counter's next
  // frame must not carry depth 0 and a time before the start of the file.
  // The next written record shows the recording text again.
  RaiseCurrentThreadPriority();
}

// 3. The latest frame. False when a frame with the counter time going
// backwards is ignored.
bool RecorderCore::TakeLatestFrame(bool& countChanged, bool& statusEvent) {
  CounterState s;
  // Having no new frame is normal: the tick goes on, so waiting commands and the periodic records
  // still go out.
  if (!shared_.TakeNew(&s)) return true;
  // The old depth is turned back into counts, so this has to happen before depth_ takes the new
  // value.
  countChanged = TruncToI32(depth_ / step_) != s.count;
  depth_ = s.count * step_;
  expectedMark_ = s.expectedMark * step_;
  windowLow_ = s.windowLow * step_;
  windowHigh_ = s.windowHigh * step_;

  // Counter time going backwards while recording: two frames are ignored,
  // the third stops recording.
  if (s.time < counterTime_ && recording_) {
    // counterTime_ stays at the last accepted time, against which the next frame is compared.
    // After 5000, the times 4000 and 4010 are ignored and 4020 stops the recording; a frame at
    // 5000 or later in between resets the count.
    if (++glitches_ < 3) return false;
    StopRecording();
    // Shown after StopRecording, whose own status text would otherwise replace it.
    Status(kTimeFailure, StatusColour::Yellow, LabelTag::ErrorShown);
    if (services_.notifier) services_.notifier->PlaySystemSound("SystemExclamation");
  } else {
    counterTime_ = s.time;
    glitches_ = 0;
  }

  const std::string depthText = Fixed(depth_ * 0.01, 2) + " м";
  display_->ShowDepth(depthText);
  display_->ShowCounterTime("Время в счетчике: " + Fixed(s.time * 0.01, 2) + " c");
  display_->ShowMark(Fixed(expectedMark_ * 0.01, 1) + " м");
  if (minimised_) display_->ShowTitle("Глубина: " + depthText + (recording_ ? " - региcтрация" : ""));

  status_ = s.status;
  markBit_ = s.mark;
  if (s.status >= 1) {
    pendingAck_ = AckFor(s.status);
    statusEvent = true;
  }
  FollowMark(s.mark, services_.pacer->NowMs());
  return true;
}

// The magnetic-mark window follows a mark that has passed, or the depth.
void RecorderCore::FollowMark(bool mark, int64_t now) {
  if (mark) {
    // This makes a mark with status 0 count as an event too: it lights the panel and sets the
    // event bit of the record.
    ++status_;
    if (captureArmed_) {
      // The counter took the expected mark as its depth: narrow the window.
      expectedToSend_ = expectedMark_;
      windowToSend_ = 0;
      pendingWindow_ = true;
      captureArmed_ = false;
      display_->CaptureReleased();
    } else if (correctionOn_) {
      // The mark has passed: expect the next one in the direction of travel.
      expectedToSend_ = expectedMark_ + Direction() * markDistance_;
      windowToSend_ = windowWidth_;
      pendingWindow_ = true;
    }
  } else if (correctionOn_ && !pendingWindow_ && markDistance_ != 0 && now > nextCorrectionTick_) {
    // Reached only with no window command waiting, so a window set by a dialog is not replaced
    // before it is sent.
    AutomaticCorrection(now);
  }
}

// 4. At most one of set-depth and set-window per tick, then the answer.
void RecorderCore::SendPendingCommands() {
  if (pendingDepth_) {
    // Cleared before sending, so a failed command is reported once and not repeated on each tick.
    pendingDepth_ = false;
    Send(EncodeSetCount(TruncToI32(depthToSend_ / step_)));
  } else if (pendingWindow_) {
    pendingWindow_ = false;
    // The counter gets the centre and half the width, both in counts: a width of 100 cm at a step
    // of 0.5 cm is sent as 100 counts to each side.
    Send(EncodeSetWindow(TruncToI32(expectedToSend_ / step_), TruncToI32(windowToSend_ / step_ * 0.5)));
    // The new window is adopted at once, so the automatic correction does not judge the depth by
    // the old limits until the counter's next frame arrives.
    expectedMark_ = expectedToSend_;
    windowLow_ = expectedToSend_ - windowToSend_ / 2;
    windowHigh_ = expectedToSend_ + windowToSend_ / 2;
  }
  if (pendingAck_ != 0) {
    Send({AckCommand(std::min(pendingAck_, 15))});
    pendingAck_ = 0;
  }
}

// 5. The depth file: RecordingStep.

// 6. Speed over at least 2 s of counter time.
void RecorderCore::UpdateSpeed() {
  const int64_t elapsed = static_cast<int64_t>(counterTime_) - speedRefTime_;
  // A reference time of 0 means that none has been taken; other code sets it to 0 to restart the
  // measurement.
  if (speedRefTime_ == 0) {
    speedRefTime_ = counterTime_;
    speedRefDepth_ = depth_;
    display_->ShowSpeed("");
  } else if (elapsed < 0) {
    // A counter clock that restarted would otherwise freeze the speed.
    speedRefTime_ = counterTime_;
    speedRefDepth_ = depth_;
  } else if (elapsed > 200) {
    // Centimetres per hundredth of a second equal metres per second. 60 cm in 230 units gives 60 /
    // 240 = 0.25 m/s, shown as 900 per hour with the direction down.
    const double v = (depth_ - speedRefDepth_) / static_cast<double>(elapsed + 10);  // m/s
    speedRefTime_ = counterTime_;
    speedRefDepth_ = depth_;
    const double perHour = std::fabs(v * 3600);
    // The limit keeps the value within the range of long long, since converting a larger double is
    // undefined.
    display_->ShowSpeed(std::to_string(static_cast<long long>(std::min(perHour, 1e15))) + " м/ч");
    directionText_ = v > 0 ? kTextDown : v == 0 ? kTextStop : kTextUp;
    display_->ShowDirection(directionText_);
  }
}

// 7. The expected-mark panel lights at a status or mark event.
void RecorderCore::UpdateMarkLight() {
  // status_ keeps its value between frames; markLit_ makes the light and the sound follow changes
  // of it instead of repeating on each tick.
  if (status_ > 0 && !markLit_) {
    display_->LightMark(true);
    markLit_ = true;
    if (services_.notifier) services_.notifier->PlaySystemSound("SystemAsterisk");
  } else if (status_ == 0 && markLit_) {
    display_->LightMark(false);
    markLit_ = false;
  }
}

void RecorderCore::AutomaticCorrection(int64_t now) {
  const double d = markDistance_;
  const double w = windowWidth_;
  double e = expectedMark_;
  const int direction = Direction();
  bool send = false;
  // Only a positive finite distance can step the mark toward the depth.
  const bool canStep = d > 0 && std::isfinite(d) && std::isfinite(e) && std::isfinite(depth_);
  if (canStep && direction > 0 && depth_ > windowHigh_) {
    // The first e + k*d with e + k*d - w >= depth.
    const double gap = depth_ - (e - w);
    // Jumps to one step before the goal, and the loop below settles the exact end in spite of
    // rounding. With e = 1000, w = 50, d = 100 and depth 1430 the gap is 480, so e jumps by 4
    // steps to 1400; 1350 is still less than 1430, and one more step gives 1500. Without the jump,
    // a far-off depth and a small distance would take a very long loop.
    if (gap > 0) e += std::max(0.0, std::ceil(gap / d) - 1) * d;
    while (e - w < depth_) e += d;
    send = true;
  } else if (canStep && direction < 0 && depth_ < windowLow_) {
    // The first e - k*d with e - k*d + w <= depth.
    const double gap = (e + w) - depth_;
    // The same jump upwards: from e = 1000 with w = 50 and d = 100, depth 620 gives a gap of 430,
    // a jump to 600 and one loop step to 500.
    if (gap > 0) e -= std::max(0.0, std::ceil(gap / d) - 1) * d;
    while (e + w > depth_) e -= d;
    send = true;
  }
  if (send) {
    expectedToSend_ = e;
    windowToSend_ = w;
    pendingWindow_ = true;
  }
  // Set even when nothing was sent, so the comparison is made about once a second at most.
  nextCorrectionTick_ = now + 1000;
}

void RecorderCore::Send(const std::vector<uint8_t>& bytes) {
  switch (worker_.Send(bytes)) {
    case SendResult::Sent: return;
    case SendResult::LinkNotUsable:
      if (services_.notifier) services_.notifier->Show(kCaptionError, kLinkNotUsable, MsgIcon::Error);
      return;
    case SendResult::Failed:
      if (services_.notifier) services_.notifier->Show(kCaptionError, kSendFailed, MsgIcon::Warning);
      return;
  }
}

void RecorderCore::RecordingStep(bool countChanged, bool statusEvent) {
  Pacer& pacer = *services_.pacer;
  const int64_t now = pacer.NowMs();
  // The header waits for a tick so that the wall-clock start and the counter's start time are
  // taken together. A failed attempt takes both afresh on the next tick.
  if (headerPending_) {
    const CivilTime start = FromFileTimeMs(pacer.LocalTimeMs());
    if (!file_.WriteHeader(start)) {
      const uint32_t err = LastSystemError();
      Status(kWriteError + file_.CurrentName() + "\n !" + SystemErrorText(err), StatusColour::Red, LabelTag::ErrorShown);
      return;  // the header stays pending and is tried again next tick
    }
    timeBase_ = 0;
    headerPending_ = false;
    fileStartTime_ = counterTime_;
    speedRefTime_ = 0;
    // The two seconds count from the header, so the first record waits for a change, an event or
    // that time.
    lastRecordTick_ = now;
  }
  const bool due = countChanged || statusEvent || now - lastRecordTick_ > 2000;
  if (!due) return;
  // Hundredths of a second since the start of the file become milliseconds: a start at 500 and a
  // counter time of 750 give 2500. Values beyond 32 bits stop at the limit instead of wrapping.
  const int32_t timeWord =
      SaturateI32(timeBase_ + (static_cast<int64_t>(counterTime_) - fileStartTime_) * 10);
  const uint32_t depthWord = EncodeDepthWord(depth_, status_ > 0);
  if (file_.AppendRecord(depthWord, timeWord)) {
    display_->RecordWritten(file_.CurrentName(), depthWord, timeWord);
    // The text is set when something else was shown before, for example after a write error that
    // has passed, and not again for each record.
    if (tag_ != LabelTag::RecordingShown)
      Status(kRecordingInto + file_.CurrentName(), StatusColour::Green, LabelTag::RecordingShown);
    // The next-file control stays off until the current file holds a record.
    if (!nextEnabled_) {
      display_->NextFileEnabled(true);
      nextEnabled_ = true;
    }
    lastRecordTick_ = now;
  } else {
    // lastRecordTick_ is left alone, so a record due by time is tried again on the next tick.
    Status(kWriteError + file_.CurrentName(), StatusColour::Red, LabelTag::ErrorShown);
  }
}

void RecorderCore::Run(int64_t ms, const std::atomic<bool>* stop) {
  Pacer& pacer = *services_.pacer;
  const int64_t start = pacer.NowMs();
  int64_t next = start;
  while (pacer.NowMs() - start < ms && !(stop && stop->load())) {
    Tick();
    // The schedule advances by whole periods, so one late tick does not shift the later ones. With
    // a period of 100 ms, a first tick of 150 ms is followed at once by the second, and the third
    // is still planned for 200; a first tick of 250 ms restarts the schedule from 250.
    next += options_.tickMs;
    const int64_t wait = next - pacer.NowMs();
    if (wait > 0) {
      pacer.Sleep(static_cast<int>(wait));
    } else if (wait < -options_.tickMs) {
      next = pacer.NowMs();  // fell behind: do not race to catch up
    }
    pacer.Pump();
  }
}

// ---- setup dialog ----

void RecorderCore::StoreSettings(const std::function<void()>& store) {
  // Neither a missing store nor a failed save undoes a change: the new values stay in use, and a
  // failure is shown as a warning.
  if (!store_) return;
  try {
    store();
  } catch (const LastErrorMsg& e) {
    if (services_.notifier) services_.notifier->Show(kCaptionError, kStoreFailed + e.Message(), MsgIcon::Warning);
  } catch (const std::exception& e) {
    if (services_.notifier) services_.notifier->Show(kCaptionError, kStoreFailed + std::string(e.what()), MsgIcon::Warning);
  }
}

SetupTexts RecorderCore::ConstantTexts() const {
  SetupTexts t;
  t.step = Fixed(step_, 4);
  // The distance is shown in metres, step and width in centimetres; SetParameters reads the fields
  // in the same units.
  t.distance = Fixed(markDistance_ * 0.01, 1);
  t.width = Fixed(windowWidth_, 1);
  t.correctionOn = correctionOn_;
  return t;
}

std::string RecorderCore::SetDepth(const std::string& depthField) {
  const double x = ParseNumberField(depthField);
  // The field is in metres. The value waits for the next tick that sends commands and replaces a
  // depth still waiting.
  depthToSend_ = x * 100;
  pendingDepth_ = true;
  return Fixed(x, 2);
}

std::string RecorderCore::SetExpectedMark(const std::string& markField) {
  const double a = ParseNumberField(markField);
  expectedToSend_ = a * 100;
  windowToSend_ = correctionOn_ ? windowWidth_ : 0;
  pendingWindow_ = true;
  return Fixed(a, 2);
}

SetupTexts RecorderCore::SetParameters(const std::string& stepField, const std::string& distanceField,
                                       const std::string& widthField, bool correctionOn) {
  SetupTexts t;
  const double step = std::max(ParseNumberField(stepField), 0.0001);
  t.step = Fixed(step, 4);
  if (step != step_) {
    // Send the depth again so that the counter's count matches the new step.
    step_ = step;
    // The depth in centimetres stays and its count changes: at 1000 cm, going from a step of 0.5
    // to 0.25 turns 2000 counts into 4000.
    depthToSend_ = depth_;
    pendingDepth_ = true;
  }
  // Too small entries are raised, to 1 m here and to 20 cm for the width, and the returned texts
  // show the values really used: a distance of 0 comes back as 1 and is kept as 100 cm.
  const double distance = std::max(ParseNumberField(distanceField), 1.0);
  t.distance = Fixed(distance, 1);
  markDistance_ = distance * 100;
  const double width = std::max(ParseNumberField(widthField), 20.0);
  t.width = Fixed(width, 1);
  windowWidth_ = width;
  correctionOn_ = correctionOn;
  t.correctionOn = correctionOn;
  expectedToSend_ = expectedMark_;
  windowToSend_ = correctionOn_ ? windowWidth_ : 0;
  pendingWindow_ = true;

  settings_.stepCm = step_;
  settings_.markDistanceCm = markDistance_;
  settings_.windowWidthCm = windowWidth_;
  settings_.correctionOn = correctionOn_;
  StoreSettings([&] { store_->StoreConstants(settings_); });
  return t;
}

bool RecorderCore::PressCapture() {
  // Refused while recording, because capture sets the counter's depth to the expected mark and the
  // record would jump.
  if (recording_) return false;
  MessageRequest r;
  r.caption = "Внимание";
  r.text = kCaptureQuestion;
  r.icon = MsgIcon::Warning;
  r.buttons = MsgButtons::YesNo;
  // Without a notifier nobody can confirm, so the capture is not started.
  if (!services_.notifier || services_.notifier->Message(r) != MsgAnswer::Yes) return false;
  depthToSend_ = expectedMark_;
  expectedToSend_ = expectedMark_;
  windowToSend_ = 10000 / step_;
  pendingDepth_ = true;  // sent on this tick, the window on the next
  pendingWindow_ = true;
  // The next mark then takes the first branch of FollowMark, which sends a window of 0 and disarms
  // the capture.
  captureArmed_ = true;
  return true;
}

void RecorderCore::ReleaseCapture() {
  captureArmed_ = false;
  // Replaces the capture window, even one not yet sent, with the ordinary window around the same
  // mark.
  expectedToSend_ = expectedMark_;
  windowToSend_ = correctionOn_ ? windowWidth_ : 0;
  pendingWindow_ = true;
}

// ---- interface dialog ----

void RecorderCore::ChoosePort(const std::string& portLine) {
  const CounterPortChoice c = ParsePortLine(portLine);
  ChoosePort(c.kind, c.entry);
}

void RecorderCore::ChoosePort(LinkKind kind, const PortEntry& entry) {
  settings_.linkKind = kind == LinkKind::Serial ? LinkKind::Serial : LinkKind::Usb;
  settings_.port = entry;
  // Requested at once instead of waiting for a retry; later retries use the new port as well,
  // since KeepPortOpen reads it from settings_.
  worker_.PostOpen(settings_.linkKind, settings_.port);
  StoreSettings([&] { store_->StoreLink(settings_); });
}

// ---- recording ----

void RecorderCore::ShowOpenError(const std::string& text, uint32_t error) {
  if (services_.notifier) services_.notifier->Show(kCaptionError, text + SystemErrorText(error), MsgIcon::Error);
}

void RecorderCore::RecordTo() {
  if (recording_) return;
  // A name can be left here when the user declined to continue an existing series.
  if (!chosenName_.empty()) {
    file_.Close();
    chosenName_.clear();
    Status(kNotRecording, StatusColour::Red, LabelTag::Usable);
  }
  FileDialogRequest req;
  req.title = "Выберите файл для регистрации глубины";
  req.filter = "Файл глубины (*.log)|*.log|Все файлы (*.*)|*.*";
  req.defaultExt = "log";
  req.options = kPathMustExist;
  // A stored folder that is gone or cannot be written would only make the
  // dialog fail or the open fail after it: the dialog starts elsewhere then.
  if (settings_.saveDir && WritableFolder(*settings_.saveDir)) req.initialDir = *settings_.saveDir;
  const FileDialogResult chosen =
      services_.dialogs ? services_.dialogs->Save(req) : FileDialogResult{};
  if (!chosen.accepted || chosen.fileName.empty()) {
    if (services_.notifier) services_.notifier->Beep(BeepKind::Error);
    return;
  }
  file_.Close();
  chosenName_ = chosen.fileName;
  // The file opened is the numbered one, not the name as typed: "well.log" opens "well.0.log".
  file_.SetName(chosenName_);
  MervikFile::OpenResult opened = file_.OpenNumbered();
  if (!opened.ok) {
    ShowOpenError("Не удалось открыть для записи файл '" + chosenName_ + "' !\n", opened.error);
    chosenName_.clear();
    return;
  }
  if (opened.existingValid) {
    // The opened file holds a recording at this point. Without a notifier the answer counts as No,
    // so that recording stays as it is.
    const MsgAnswer a = services_.notifier
                            ? services_.notifier->Show("Файл существует",
                                                       "Серия файлов для " + file_.CurrentName() +
                                                           " уже существует. Продолжить запись cерии файлов ?",
                                                       MsgIcon::Question, MsgButtons::YesNo)
                            : MsgAnswer::No;
    if (a != MsgAnswer::Yes) {
      file_.Close();
      return;
    }
    // Opening the next number closes the file that was opened for the check, with its content
    // unchanged.
    opened = file_.ContinueSeries();
    if (!opened.ok) {
      ShowOpenError("Не удалось открыть для записи файл '" + file_.CurrentName() + "' !\n", opened.error);
      chosenName_.clear();
      return;
    }
  }
  StartRecording();
}

void RecorderCore::RecordButton() {
  if (recording_)
    StopRecording();
  else
    RecordTo();
}

void RecorderCore::NextFile() {
  StopRecording();
  // StopRecording closes the file but leaves base and number in file_, so the series can go on; an
  // empty base means that there is no series to continue.
  if (file_.Base().empty()) return;
  MervikFile::OpenResult opened = file_.OpenNext();
  // A recording already made under the next number is never overwritten:
  // the series goes on after its last file instead.
  if (opened.ok && opened.existingValid) opened = file_.ContinueSeries();
  if (!opened.ok) {
    ShowOpenError("Не удалось открыть файл '" + file_.CurrentName() + "' для записи из-за ошибки:\n",
                  opened.error);
    return;
  }
  StartRecording();
}

void RecorderCore::StartRecording() {
  if (!file_.IsOpen()) return;
  file_.Rewind();
  // The file's content stays untouched until a tick writes the header, so stopping before that
  // leaves a newly created file empty.
  headerPending_ = true;
  recording_ = true;
  glitches_ = 0;
  display_->RecordingChanged(true);
}

void RecorderCore::StopRecording() {
  // NextFile calls this without checking recording_, so each step must also work when nothing is
  // being recorded.
  recording_ = false;
  headerPending_ = false;
  file_.Close();
  chosenName_.clear();
  Status(kNotRecording, StatusColour::Red, LabelTag::Usable);
  display_->RecordingChanged(false);
  if (nextEnabled_) {
    display_->NextFileEnabled(false);
    nextEnabled_ = false;
  }
}

bool RecorderCore::ConfirmClose(const std::string& windowCaption) {
  const MsgAnswer a =
      services_.notifier
          ? services_.notifier->Show("Внимание!", "Вы действительно хотите выйти из программы '" + windowCaption + "'",
                                     MsgIcon::Question, MsgButtons::YesNo)
          : MsgAnswer::Yes;
  if (a != MsgAnswer::Yes) return false;
  // The worker is told to end here, and the destructor waits for it. Without a notifier the
  // question counts as answered with Yes, so closing is not blocked.
  worker_.Post(kWorkerEndOnClose);
  if (recording_) StopRecording();
  return true;
}

}  // namespace qv
