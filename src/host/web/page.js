// page.js - the page around the show: the start and end notices, the canvas drawn on the
// browser's frames, keys, sound through an audio worklet, and the virtual-time run
// (index.html?frames) whose refresh fingerprints the browser tests read from window.tavrel.
'use strict';
(function () {
  const DATA_FILES = [@TAVREL_WEB_DATA_LIST@];
  const DATA_FOLDER = '/data';
  // The show's first sound plays this long after the click, so that the worklet is ready
  // and holds the machine's first sound by then.
  const AUDIO_START_DELAY_S = 0.1;
  const REPORT_INTERVAL_S = 0.25;
  const AUDIO_RATE_HZ = 45000;  // the kit's mixing rate
  const SCRIPT_PROCESSOR_FRAMES = 2048;
  const RELEASED = 0x10000;  // with a key position: the key went up
  const virtualRun = new URLSearchParams(location.search).has('frames');

  // KeyboardEvent.code to the key's USB usage number, which is also SDL's numbering and what
  // the machine's scan-code table is keyed by.
  const KEY_USAGES = { Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52,
    Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70,
    ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
    PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87,
    NumpadEnter: 88, NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101, Enter: 40,
    ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227, ControlRight: 228,
    ShiftRight: 229, AltRight: 230, MetaRight: 231 };
  for (let i = 0; i < 26; i++) KEY_USAGES['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; i++) {
    KEY_USAGES['Digit' + i] = 29 + i;
    KEY_USAGES['Numpad' + i] = 88 + i;
  }
  KEY_USAGES.Digit0 = 39;
  KEY_USAGES.Numpad0 = 98;
  for (let i = 1; i <= 12; i++) KEY_USAGES['F' + i] = 57 + i;

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const screenContext = screen.getContext('2d');
  const picture = document.createElement('canvas');  // the refresh at its own size
  const pictureContext = picture.getContext('2d');
  const prescaled = document.createElement('canvas');
  const prescaledContext = prescaled.getContext('2d');

  // What the tests and the curious read.
  const state = window.tavrel = {
    state: 'loading', virtualRun, refreshes: [], stdout: '', stderr: '', exitStatus: null,
    audio: { state: 'none', kind: 'none', peak: 0, underruns: 0 }, timings: {},
    presentedNumber: -1, paused: false, sync: { pictures: 0, totalLateMs: 0, mostLateMs: 0 },
    textScreen: () => '',
  };

  let program = null;       // the running instance, a fresh one for every power-on
  let data = null;          // name -> bytes, fetched once
  let clockSource = null;   // () => seconds of the page's clock
  let clockOrigin = 0;      // the page's clock at the machine's time 0
  let keys = [];
  let context = null;       // the AudioContext, made at the first click
  let sound = null;         // the player of this power-on: node, push, close
  let ended = false;
  let pausedAtNs = null;    // the show's clock while the player is paused
  let havePicture = false;
  let drawNeeded = true;

  // --- notices ---

  // A notice over the page; a click anywhere on it does the action, or, below the picture,
  // a click on its button only.
  function show(text, button, action, below = false) {
    message.textContent = text;
    notice.querySelectorAll('button').forEach((b) => b.remove());
    notice.onclick = null;
    notice.classList.toggle('below', below);
    if (button) {
      const b = document.createElement('button');
      b.textContent = button;
      notice.appendChild(b);
      if (below) b.onclick = action;
      else notice.onclick = action;
    }
    notice.hidden = false;
  }

  // --- sound ---

  // Plays the machine's sound at the page's clock: frame n of the show at origin + n / rate
  // seconds of the audio clock, resampled to the output's rate. It runs in an audio worklet,
  // or on the page in a ScriptProcessor where no worklet can be had (a page from disk).
  function defineSoundPlayer() {
    return class SoundPlayer {
      constructor(rate, origin, outputRate) {
        this.rate = rate;
        this.origin = origin;
        this.step = rate / outputRate;
        this.size = rate * 4;
        this.left = new Float32Array(this.size);
        this.right = new Float32Array(this.size);
        this.written = 0;
        this.closed = false;
        this.held = false;   // paused: silence, and the clock's mapping moves on resume
        this.peak = 0;
        this.underruns = 0;  // blocks that found the sound they needed missing
      }
      control(message) {
        if (message.close) this.closed = true;
        if (message.held !== undefined) this.held = message.held;
        if (message.origin !== undefined) this.origin = message.origin;
      }
      push(samples) {
        for (let i = 0; i < samples.length / 2; i++) {
          const at = (this.written + i) % this.size;
          this.left[at] = samples[2 * i] / 32768;
          this.right[at] = samples[2 * i + 1] / 32768;
        }
        this.written += samples.length / 2;
      }
      render(left, right, time) {
        let position = (time - this.origin) * this.rate;
        let missing = false;
        for (let i = 0; i < left.length; i++, position += this.step) {
          const whole = Math.floor(position);
          if (position < 0 || this.closed || this.held || whole + 1 >= this.written ||
              whole < this.written - this.size) {
            left[i] = right[i] = 0;
            missing = missing || (position >= 0 && !this.closed && !this.held);
            continue;
          }
          const part = position - whole;
          const a = whole % this.size;
          const b = (whole + 1) % this.size;
          left[i] = this.left[a] + (this.left[b] - this.left[a]) * part;
          right[i] = this.right[a] + (this.right[b] - this.right[a]) * part;
          this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
        }
        if (missing) this.underruns++;
      }
    };
  }

  // The worklet's side, in the audio thread: the player, fed through the node's port.
  function soundWorklet() {
    const SoundPlayer = defineSoundPlayer();
    class TavrelSound extends AudioWorkletProcessor {
      constructor(options) {
        super();
        const settings = options.processorOptions;
        this.player = new SoundPlayer(settings.rate, settings.origin, sampleRate);
        this.reportFrames = Math.round(settings.reportInterval * sampleRate);
        this.sinceReport = 0;
        this.port.onmessage = (event) => {
          if (event.data.samples) this.player.push(event.data.samples);
          else this.player.control(event.data);
        };
      }
      process(inputs, outputs) {
        const left = outputs[0][0];
        this.player.render(left, outputs[0][1] || left, currentTime);
        this.sinceReport += left.length;
        if (this.sinceReport >= this.reportFrames) {
          this.port.postMessage({ peak: this.player.peak, underruns: this.player.underruns });
          this.sinceReport = 0;
        }
        return true;
      }
    }
    registerProcessor('tavrel-sound', TavrelSound);
  }

  const WORKLET_SOURCE = 'const defineSoundPlayer = ' + defineSoundPlayer.toString() + ';\n(' +
                         soundWorklet.toString() + ')();';

  // Made in the click's handler: browsers hold sound until a gesture.
  function makeAudioContext() {
    if (context) return;
    try {
      context = new AudioContext();
    } catch (error) {
      context = null;
      return;
    }
    context.workletReady = loadWorklet();
  }

  // A page from disk may not load a worklet from a blob: address; a data: address may do.
  async function loadWorklet() {
    if (!context.audioWorklet) return false;
    const blob = new Blob([WORKLET_SOURCE], { type: 'text/javascript' });
    const addresses = [URL.createObjectURL(blob),
                       'data:text/javascript,' + encodeURIComponent(WORKLET_SOURCE)];
    for (const address of addresses) {
      try {
        await context.audioWorklet.addModule(address);
        return true;
      } catch (error) {
        // Try the next way.
      }
    }
    return false;
  }

  function startWorklet() {
    const node = new AudioWorkletNode(context, 'tavrel-sound', {
      numberOfInputs: 0, outputChannelCount: [2],
      processorOptions: { rate: AUDIO_RATE_HZ, origin: clockOrigin,
                          reportInterval: REPORT_INTERVAL_S },
    });
    node.port.onmessage = (event) => {
      state.audio.peak = Math.max(state.audio.peak, event.data.peak);
      state.audio.underruns = event.data.underruns;
    };
    return {
      node,
      push: (samples) => node.port.postMessage({ samples }, [samples.buffer]),
      control: (message) => node.port.postMessage(message),
    };
  }

  function startScriptProcessor() {
    const node = context.createScriptProcessor(SCRIPT_PROCESSOR_FRAMES, 0, 2);
    const SoundPlayer = defineSoundPlayer();
    const player = new SoundPlayer(AUDIO_RATE_HZ, clockOrigin, context.sampleRate);
    node.onaudioprocess = (event) => {
      const output = event.outputBuffer;
      player.render(output.getChannelData(0), output.getChannelData(1), event.playbackTime);
      state.audio.peak = player.peak;
      state.audio.underruns = player.underruns;
    };
    return {
      node,
      push: (samples) => player.push(samples),
      control: (message) => player.control(message),
    };
  }

  // The sound of a power-on, the machine's time 0 at origin on the audio clock (a seek's is
  // set when it reaches its target).
  async function startSound(seeking) {
    if (!context) return false;
    try {
      await context.resume();
      const haveWorklet = await context.workletReady;
      if (context.state !== 'running') return false;
      clockOrigin = seeking ? Infinity : context.currentTime + AUDIO_START_DELAY_S;
      sound = haveWorklet ? startWorklet() : startScriptProcessor();
      sound.node.connect(context.destination);
      state.audio.kind = haveWorklet ? 'worklet' : 'script processor';
      // What is heard now was rendered this long ago.
      const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
      state.audio.latency = latency;
      clockSource = () => context.currentTime - latency;
      return true;
    } catch (error) {
      sound = null;
      return false;
    }
  }

  function stopSound() {
    if (!sound) return;
    const ending = sound;
    sound = null;
    ending.control({ close: true });
    setTimeout(() => ending.node.disconnect(), 500);
  }

  // --- what the machine's host calls ---

  function showClockNs() {
    if (pausedAtNs !== null) return pausedAtNs;
    return clockSource && clockOrigin !== Infinity ? (clockSource() - clockOrigin) * 1e9 : -1e12;
  }

  // The show's clock stops at the presented picture, and goes on from there.
  function pause(paused, atNs) {
    if (paused) {
      pausedAtNs = atNs;
    } else if (pausedAtNs !== null) {
      clockOrigin = clockSource() - pausedAtNs / 1e9;
      pausedAtNs = null;
      if (sound) sound.control({ origin: clockOrigin });
    }
    if (sound) sound.control({ held: paused });
    state.paused = paused;
  }

  // What one power-on calls; a power-on given up for a fresh one reaches none of it.
  function makeHooks(plan) {
    const hooks = {
      virtualRun, showClockNs, plan, abandoned: false,
      takeKey: () => (keys.length ? keys.shift() : -1),
      openAudio: () => sound !== null,
      closeAudio: stopSound,
      audio: (samples) => {
        if (sound) sound.push(new Int16Array(samples));
      },
      refreshSeen: (number, graphics, high, low) => {
        const hash = high.toString(16).padStart(8, '0') + low.toString(16).padStart(8, '0');
        state.refreshes.push(number + ' ' + (graphics ? 'graphics' : 'text') + ' ' + hash);
      },
      powerOff: (status) => {
        state.exitStatus = status;
        ended = true;
      },
      pause: (paused) => pause(paused, program._web_presented_time_ns()),
      seek: (target, paused, keptKeys) => {
        hooks.abandoned = true;
        setTimeout(() => seek({ target, paused, keys: keptKeys }), 0);
      },
      seekReached: (timeNs, paused) => {
        // The machine runs ahead from here while the page's clock starts a little before.
        clockOrigin = clockSource() + AUDIO_START_DELAY_S - timeNs / 1e9;
        if (sound) sound.control({ origin: clockOrigin });
        if (paused) pause(true, timeNs);
      },
    };
    return hooks;
  }

  // --- pictures ---

  function upload() {
    const width = program._web_picture_width();
    const height = program._web_picture_height();
    const at = program._web_picture_rgba();
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
    }
    const pixels = new Uint8ClampedArray(program.HEAPU8.buffer, at, width * height * 4);
    pictureContext.putImageData(new ImageData(pixels.slice(), width, height), 0, 0);
    havePicture = true;
    drawNeeded = true;
  }

  // The window's scaling: a whole-number blow-up without smoothing, then a smooth shrink
  // into the centred 4:3 frame, so that only the edges between pixels are blended.
  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(screen.clientWidth * ratio));
    const height = Math.max(1, Math.round(screen.clientHeight * ratio));
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, width, height);
    drawNeeded = false;
    if (!havePicture || !program) return;
    const at = program._web_frame_geometry(width, height) >> 2;
    const [x, y, frameWidth, frameHeight, across, down] = program.HEAP32.subarray(at, at + 6);
    const blownWidth = picture.width * across;
    const blownHeight = picture.height * down;
    if (blownWidth === frameWidth && blownHeight === frameHeight) {
      screenContext.imageSmoothingEnabled = false;
      screenContext.drawImage(picture, x, y, frameWidth, frameHeight);
      return;
    }
    if (prescaled.width !== blownWidth || prescaled.height !== blownHeight) {
      prescaled.width = blownWidth;
      prescaled.height = blownHeight;
    }
    prescaledContext.imageSmoothingEnabled = false;
    prescaledContext.drawImage(picture, 0, 0, blownWidth, blownHeight);
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = 'high';
    screenContext.drawImage(prescaled, x, y, frameWidth, frameHeight);
  }

  function present(showNs) {
    if (!program) return;
    if (program._web_present(showNs)) upload();
    const number = program._web_presented_number();
    if (number === state.presentedNumber) return;
    state.presentedNumber = number;
    if (state.timings.firstPicture === undefined && state.timings.click !== undefined) {
      state.timings.firstPicture = performance.now() - state.timings.click;
    }
    // How long after its moment on the sound's clock each picture is drawn.
    if (!virtualRun) {
      const lateMs = (showNs - program._web_presented_time_ns()) / 1e6;
      state.sync.pictures++;
      state.sync.totalLateMs += lateMs;
      state.sync.mostLateMs = Math.max(state.sync.mostLateMs, lateMs);
    }
  }

  function onFrame() {
    if (state.state === 'playing') {
      // A seek that met the show's end shows where the show ended.
      const seekEnded = ended && clockOrigin === Infinity;
      present(virtualRun || seekEnded ? Infinity : showClockNs());
      // The show has ended once the page has presented everything the machine showed.
      if (ended && (virtualRun || seekEnded ||
                    program._web_pictures_pending(showClockNs()) === 0)) {
        finish();
      }
    }
    if (drawNeeded) draw();
    requestAnimationFrame(onFrame);
  }

  function textScreen() {
    if (!program) return '';
    const at = program._web_text_screen();
    let text = '';
    for (let i = at; program.HEAPU8[i] !== 0; i++) text += String.fromCharCode(program.HEAPU8[i]);
    return text;
  }

  // --- power-on and the end ---

  async function fetchData() {
    const files = {};
    await Promise.all(DATA_FILES.map(async (name) => {
      try {
        const response = await fetch('data/' + name);
        if (response.ok) files[name] = new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        // A file that cannot be had is missing, as on a disk without it.
      }
    }));
    return files;
  }

  // A fresh machine: a new instance of the program, its memory as at power-on.
  async function powerOn(plan = null) {
    const instance = await createTavrel({
      page: makeHooks(plan),
      print: (line) => { state.stdout += line + '\n'; },
      printErr: (line) => { state.stderr += line + '\n'; },
    });
    const fs = instance.FS;
    if (!fs.analyzePath(DATA_FOLDER).exists) {
      if (data === null) data = await fetchData();
      fs.mkdir(DATA_FOLDER);
      for (const name of Object.keys(data)) fs.writeFile(DATA_FOLDER + '/' + name, data[name]);
    }
    fs.chdir(DATA_FOLDER);
    return instance;
  }

  async function play(seeking = false) {
    notice.hidden = true;
    ended = false;
    pausedAtNs = null;
    state.paused = false;
    keys = [];
    state.refreshes = [];
    state.stdout = state.stderr = '';
    state.exitStatus = null;
    state.presentedNumber = -1;
    state.sync = { pictures: 0, totalLateMs: 0, mostLateMs: 0 };
    if (!virtualRun) {
      if (!(await startSound(seeking))) {
        // No sound to follow: the page's own clock, from now.
        clockOrigin = seeking ? Infinity : performance.now() / 1000;
        clockSource = () => performance.now() / 1000;
      }
      state.audio.state = context ? context.state : 'none';
    }
    state.state = 'playing';
    program.callMain([]);
  }

  // The player's step, jump or play again: a fresh power-on that runs to its target.
  async function seek(plan) {
    stopSound();
    await powerOnAndPlay(plan);
  }

  // A fresh instance that cannot be had (the page lost its server, say) is said on the page.
  async function powerOnAndPlay(plan) {
    try {
      program = await powerOn(plan);
    } catch (error) {
      state.state = 'failed';
      show('The show cannot start here: ' + error);
      return;
    }
    play(plan !== null);
  }

  function finish() {
    state.state = 'ended';
    stopSound();
    if (virtualRun) return;
    show('The show has ended.', 'play again', () => {
      notice.hidden = true;
      state.timings.click = performance.now();
      powerOnAndPlay(null);
    }, true);
  }

  // --- keys, fullscreen ---

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  function onKey(event) {
    if (event.code === 'F11') {
      if (event.type === 'keydown' && !event.repeat) toggleFullscreen();
      event.preventDefault();
      return;
    }
    const usage = KEY_USAGES[event.code];
    if (usage === undefined || state.state !== 'playing') return;
    keys.push(usage | (event.type === 'keyup' ? RELEASED : 0));
    // Keys the browser has a use for (F5, Ctrl+L, ...) stay with it.
    const browserKey = event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.code);
    if (!browserKey) event.preventDefault();
  }

  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('resize', () => { drawNeeded = true; });
  document.addEventListener('fullscreenchange', () => { drawNeeded = true; });
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullscreen();
  });
  screen.addEventListener('dblclick', toggleFullscreen);
  state.textScreen = textScreen;

  async function load() {
    try {
      program = await powerOn();
    } catch (error) {
      state.state = 'failed';
      show('The show cannot start here: ' + error);
      return;
    }
    state.timings.ready = performance.now();
    state.state = 'ready';
    requestAnimationFrame(onFrame);
    if (virtualRun) {
      play();
      return;
    }
    show('tavrel', 'click to start', () => {
      state.timings.click = performance.now();
      makeAudioContext();
      play();
    });
  }

  load();
})();
