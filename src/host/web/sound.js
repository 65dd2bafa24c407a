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

  // The sound and the clock of the page; `state.audio` says how the sound goes.
  tavrelPage.createSound = function (state) {
    let context = null;       // the AudioContext, made at the first click
    let player = null;        // the player of this power-on: node, push, control
    let clockSource = null;   // () => seconds of the page's clock
    let clockOrigin = 0;      // the page's clock at the machine's time 0
    let pausedAtNs = null;    // the show's clock while the player is paused

    // Made in the click's handler: browsers hold sound until a gesture.
    function makeContext() {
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
      };
    }

    // The sound of a power-on, the machine's time 0 at origin on the audio clock (a seek's is
    // set when it reaches its target).
    async function startOnAudioClock(seeking) {
      if (!context) return false;
      try {
        await context.resume();
        const haveWorklet = await context.workletReady;
        if (context.state !== 'running') return false;
        clockOrigin = seeking ? Infinity : context.currentTime + AUDIO_START_DELAY_S;
        player = haveWorklet ? startWorklet() : startScriptProcessor();
        player.node.connect(context.destination);
        state.audio.kind = haveWorklet ? 'worklet' : 'script processor';
        // What is heard now was rendered this long ago.
        const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
        state.audio.latency = latency;
        clockSource = () => context.currentTime - latency;
        return true;
      } catch (error) {
        player = null;
        return false;
      }
    }

    // A power-on's clock: the sound's where there is sound, else the page's own, from now.
    async function start(seeking) {
      pausedAtNs = null;
      if (!(await startOnAudioClock(seeking))) {
        clockOrigin = seeking ? Infinity : performance.now() / 1000;
        clockSource = () => performance.now() / 1000;
      }
      state.audio.state = context ? context.state : 'none';
    }

    function stop() {
      if (!player) return;
      const ending = player;
      player = null;
      ending.control({ close: true });
      setTimeout(() => ending.node.disconnect(), 500);
    }

    // The machine time of what the page presents now, in nanoseconds; far negative before
    // the show's time 0 is set.
    function showClockNs() {
      if (pausedAtNs !== null) return pausedAtNs;
      return clockSource && clockOrigin !== Infinity ? (clockSource() - clockOrigin) * 1e9
                                                     : -1e12;
    }

    // The show's clock stops at the presented picture, and goes on from there.
    function pause(paused, atNs) {
      if (paused) {
        pausedAtNs = atNs;
      } else if (pausedAtNs !== null) {
        clockOrigin = clockSource() - pausedAtNs / 1e9;
        pausedAtNs = null;
        if (player) player.control({ origin: clockOrigin });
      }
      if (player) player.control({ held: paused });
    }

    // A seek reached its target at the machine's time timeNs: the machine runs ahead from
    // there while the clock starts a little before.
    function seekReached(timeNs) {
      clockOrigin = clockSource() + AUDIO_START_DELAY_S - timeNs / 1e9;
      if (player) player.control({ origin: clockOrigin });
    }

    return {
      makeContext, start, stop, showClockNs, pause, seekReached,
      opened: () => player !== null,
      push: (samples) => { if (player) player.push(samples); },
      // A seek under way has no time 0 yet.
      seeking: () => clockOrigin === Infinity,
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
