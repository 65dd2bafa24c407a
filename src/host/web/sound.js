// sound.js - the page's sound and the show's clock: the machine's sound played through an
// audio worklet (or a ScriptProcessor where no worklet can be had), and the clock the pictures
// follow, which is the sound's own clock while there is sound and the page's otherwise.
'use strict';
(function (tavrelPage) {
  // The show's first sound plays this long after the click, so that the worklet is ready
  // and holds the machine's first sound by then.
  const AUDIO_START_DELAY_S = 0.1;
  const REPORT_INTERVAL_S = 0.25;
  const AUDIO_RATE_HZ = 45000;  // the kit's mixing rate
  const SCRIPT_PROCESSOR_FRAMES = 2048;
  // Sound that has not started this long after it was asked for is said to be missing (the
  // show plays on the page's clock from the start, and takes the sound up when it comes).
  const SOUND_START_LIMIT_MS = 500;
  // A running context whose clock stands still this long plays nothing.
  const STALL_S = 0.3;
  const KEPT_FRAMES = AUDIO_RATE_HZ;  // sound kept for a player that comes late: a second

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
        // Sound before frame skipTo went by with no player: it is missing, not late.
        if (message.skipTo !== undefined) this.written = message.skipTo;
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
    let players = 0;  // processors alive in this audio thread
    class TavrelSound extends AudioWorkletProcessor {
      constructor(options) {
        super();
        players++;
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
        // A closed player ends here, and the node may be collected.
        if (this.player.closed) {
          players--;
          return false;
        }
        const left = outputs[0][0];
        this.player.render(left, outputs[0][1] || left, currentTime);
        this.sinceReport += left.length;
        if (this.sinceReport >= this.reportFrames) {
          this.port.postMessage({ peak: this.player.peak, underruns: this.player.underruns,
                                  players });
          this.sinceReport = 0;
        }
        return true;
      }
    }
    registerProcessor('tavrel-sound', TavrelSound);
  }

  const WORKLET_SOURCE = 'const defineSoundPlayer = ' + defineSoundPlayer.toString() + ';\n(' +
                         soundWorklet.toString() + ')();';

  // The sound and the clock of the page; `state.audio` says how the sound goes, and
  // onChange() is called when sound comes or goes.
  tavrelPage.createSound = function (state, onChange) {
    let context = null;       // the AudioContext, made at the first click
    let haveWorklet = null;   // whether the worklet loaded; null until it is known
    let gain = null;          // the user's volume, between the players and the output
    let player = null;        // the player of this power-on: node, push, control
    let onAudioClock = false; // the clock follows the sound's, else the page's own
    let clockOrigin = 0;      // the clock's time at the machine's time 0; Infinity in a seek
    let pausedAtNs = null;    // the show's clock while the player is paused
    let written = 0;          // sound frames the machine has made in this power-on
    let recent = [];          // its latest sound while no player takes it: {at, samples}
    let volume = 1;
    let muted = false;
    let lastAudioTime = -1;   // for telling a stalled audio clock
    let audioStalledSince = null;
    let running = false;      // a power-on that is not the virtual-time run plays
    let askedAt = null;       // the page's time when sound was first asked for
    let soundHeard = false;   // the context has played since

    const pageSeconds = () => performance.now() / 1000;
    // What is heard now was rendered this long ago.
    const audioSeconds = () => context.currentTime -
                               ((context.outputLatency || 0) + (context.baseLatency || 0));
    const clockSeconds = () => (onAudioClock ? audioSeconds() : pageSeconds());

    // Made in a click's handler: browsers hold sound until a gesture.
    function makeContext() {
      if (context) return;
      askedAt = pageSeconds();
      try {
        context = new AudioContext();
      } catch (error) {
        context = null;
        return;
      }
      gain = context.createGain();
      gain.connect(context.destination);
      applyVolume();
      context.addEventListener('statechange', follow);
      loadWorklet().then((loaded) => {
        haveWorklet = loaded;
        follow();
      });
    }

    // A page from disk may not load a worklet from a blob: address; a data: address may do.
    async function loadWorklet() {
      if (!context.audioWorklet) return false;
      const blob = new Blob([WORKLET_SOURCE], { type: 'text/javascript' });
      const blobAddress = URL.createObjectURL(blob);
      try {
        for (const address of [blobAddress,
                               'data:text/javascript,' + encodeURIComponent(WORKLET_SOURCE)]) {
          try {
            await context.audioWorklet.addModule(address);
            return true;
          } catch (error) {
            // Try the next way.
          }
        }
        return false;
      } finally {
        URL.revokeObjectURL(blobAddress);
      }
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
        state.audio.players = event.data.players;
      };
      return {
        node,
        push: (samples) => node.port.postMessage({ samples }, [samples.buffer]),
        control: (message) => node.port.postMessage(message),
        close: () => {
          node.port.postMessage({ close: true });
          node.port.onmessage = null;
          node.port.close();
        },
      };
    }

    function startScriptProcessor() {
      const node = context.createScriptProcessor(SCRIPT_PROCESSOR_FRAMES, 0, 2);
      const SoundPlayer = defineSoundPlayer();
      const soundPlayer = new SoundPlayer(AUDIO_RATE_HZ, clockOrigin, context.sampleRate);
      node.onaudioprocess = (event) => {
        const output = event.outputBuffer;
        soundPlayer.render(output.getChannelData(0), output.getChannelData(1),
                           event.playbackTime);
        state.audio.peak = soundPlayer.peak;
        state.audio.underruns = soundPlayer.underruns;
      };
      return {
        node,
        push: (samples) => soundPlayer.push(samples),
        control: (message) => soundPlayer.control(message),
        close: () => {
          soundPlayer.control({ close: true });
          node.onaudioprocess = null;
        },
      };
    }

    // The show's time in seconds on the clock in use; null while it has no time 0.
    function showSeconds() {
      if (pausedAtNs !== null) return pausedAtNs / 1e9;
      return clockOrigin === Infinity ? null : clockSeconds() - clockOrigin;
    }

    // Moves the clock onto the sound's or the page's, the show's time going on unbroken.
    function useClock(audio) {
      state.audio.clock = audio ? 'sound' : 'page';
      if (audio === onAudioClock) return;
      const now = showSeconds();
      onAudioClock = audio;
      if (now !== null && pausedAtNs === null) clockOrigin = clockSeconds() - now;
      if (player) player.control({ origin: clockOrigin });
    }

    // A player for this power-on's sound, given what the machine made lately.
    function startPlayer() {
      player = haveWorklet ? startWorklet() : startScriptProcessor();
      player.node.connect(gain);
      state.audio.kind = haveWorklet ? 'worklet' : 'script processor';
      player.control({ held: pausedAtNs !== null });
      if (recent.length) {
        player.control({ skipTo: recent[0].at });
        for (const chunk of recent) player.push(chunk.samples);
        recent = [];
      } else {
        player.control({ skipTo: written });
      }
    }

    // Whether the context plays: running, with its clock going on.
    function contextPlays() {
      if (!context || context.state !== 'running') return false;
      const time = context.currentTime;
      const now = pageSeconds();
      if (time !== lastAudioTime) {
        lastAudioTime = time;
        audioStalledSince = null;
        return true;
      }
      if (audioStalledSince === null) audioStalledSince = now;
      return now - audioStalledSince < STALL_S;
    }

    // Sound when the context plays, the page's clock while it does not: called on the
    // context's changes and on every frame, so that a context that starts late (or stops, a
    // tab switch, a device unplugged) is followed without anything waiting on it.
    function follow() {
      if (!running) return;
      const plays = contextPlays() && haveWorklet !== null;
      if (plays && !player) startPlayer();
      useClock(plays);
      if (plays) soundHeard = true;
      // Sound that is late to start gets its time before the sign says so.
      const noSound = !plays && (soundHeard || askedAt === null ||
                                 pageSeconds() - askedAt >= SOUND_START_LIMIT_MS / 1000);
      if (state.audio.noSound !== noSound) {
        state.audio.noSound = noSound;
        if (onChange) onChange();
      }
      state.audio.state = context ? context.state : 'none';
    }

    // A power-on's sound and clock, at once, never waiting on the sound: the sound's clock
    // where the context already plays, else the page's own, and the sound taken up when
    // it comes.
    function start(seeking) {
      pausedAtNs = null;
      written = 0;
      recent = [];
      if (context && context.state !== 'running') {
        // resume() may neither resolve nor reject (no sound device): nothing waits on it.
        context.resume().catch(() => {});
      }
      const plays = Boolean(context && context.state === 'running' && haveWorklet !== null);
      onAudioClock = plays;
      clockOrigin = seeking ? Infinity : clockSeconds() + AUDIO_START_DELAY_S;
      running = true;
      if (plays) startPlayer();
      if (context) state.audio.latency = (context.outputLatency || 0) + (context.baseLatency || 0);
      follow();
    }

    function stop() {
      running = false;
      recent = [];
      if (!player) return;
      const ending = player;
      player = null;
      ending.close();
      setTimeout(() => ending.node.disconnect(), 500);
    }

    // The machine's sound, frame `written` on: to the player, or kept a while for one.
    function push(samples) {
      const frames = samples.length / 2;
      if (player) {
        player.push(samples);
      } else if (running) {
        recent.push({ at: written, samples });
        while (recent.length > 1 && written + frames - recent[1].at >= KEPT_FRAMES) {
          recent.shift();
        }
      }
      written += frames;
    }

    // The machine time of what the page presents now, in nanoseconds; far negative before
    // the show's time 0 is set.
    function showClockNs() {
      // Exactly the paused picture's time, which a trip through seconds could round below.
      if (pausedAtNs !== null) return pausedAtNs;
      const seconds = showSeconds();
      return seconds === null ? -1e12 : seconds * 1e9;
    }

    // The show's clock stops at the presented picture, and goes on from there.
    function pause(paused, atNs) {
      if (paused) {
        pausedAtNs = atNs;
      } else if (pausedAtNs !== null) {
        clockOrigin = clockSeconds() - pausedAtNs / 1e9;
        pausedAtNs = null;
        if (player) player.control({ origin: clockOrigin });
      }
      if (player) player.control({ held: paused });
    }

    // A seek reached its target at the machine's time timeNs: the machine runs ahead from
    // there while the clock starts a little before.
    function seekReached(timeNs) {
      clockOrigin = clockSeconds() + AUDIO_START_DELAY_S - timeNs / 1e9;
      if (player) player.control({ origin: clockOrigin });
    }

    function applyVolume() {
      state.audio.gain = muted ? 0 : volume;
      if (gain) gain.gain.value = state.audio.gain;
    }

    return {
      makeContext, start, stop, push, showClockNs, pause, seekReached, follow,
      opened: () => running,
      // A seek under way has no time 0 yet.
      seeking: () => clockOrigin === Infinity,
      // A click is a gesture: the time to ask a context that would not start again.
      retry: () => {
        if (!context) makeContext();
        else if (context.state !== 'running') context.resume().catch(() => {});
        askedAt = pageSeconds();
        soundHeard = false;
      },
      setVolume: (percent, mute) => {
        volume = Math.min(Math.max(percent, 0), 100) / 100;
        muted = mute;
        applyVolume();
      },
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
