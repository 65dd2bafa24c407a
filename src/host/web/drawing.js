// drawing.js - the picture on the page: the presented refresh taken from the program's
// memory, and drawn into the page's canvas with the window's looks through WebGL 2 (the
// window's shader), or with the window's sharp scaling on a 2D canvas where there is no
// WebGL 2; a screenshot of it.
'use strict';
(function (tavrelPage) {
  // The looks' shader, the window's and the captures' own (src/host/look.glsl), put here by
  // the build.
  const LOOK_SHADER = `@TAVREL_LOOK_SHADER@`;
  tavrelPage.LOOKS = ['sharp', 'vga'];

  // The refresh drawn by the look shader. Null where WebGL 2 cannot be had or the shader
  // does not build; the canvas is then still free for a 2D context.
  function createGlPainter(screen) {
    const gl = screen.getContext('webgl2', { alpha: false, antialias: false, depth: false,
                                             stencil: false, preserveDrawingBuffer: true });
    if (!gl) return null;
    function compile(stage, define) {
      const shader = gl.createShader(stage);
      gl.shaderSource(shader, '#version 300 es\n#define ' + define + '\n' + LOOK_SHADER);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
        console.info('the look shader does not compile: ' + gl.getShaderInfoLog(shader));
        return null;
      }
      return shader;
    }
    const vertex = compile(gl.VERTEX_SHADER, 'VERTEX');
    const fragment = compile(gl.FRAGMENT_SHADER, 'FRAGMENT');
    if (!vertex || !fragment) return null;
    const program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    const where = (name) => gl.getUniformLocation(program, name);
    gl.uniform1i(where('indices'), 0);
    gl.uniform1i(where('palette'), 1);
    gl.uniform1i(where('colours_direct'), 1);  // the page has the colours already
    gl.uniform1i(where('scan_repeat'), 2);
    const sourceSize = where('source_size'), frameAt = where('frame'), lookAt = where('look');
    const scanRepeat = where('scan_repeat');
    const textures = [gl.createTexture(), gl.createTexture()];
    textures.forEach((texture, unit) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    });
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  new Uint8Array(4));  // the palette, unused with the colours given
    gl.bindVertexArray(gl.createVertexArray());
    let width = 0, height = 0;

    function draw(look, outputWidth, outputHeight, frame) {
      gl.viewport(0, 0, outputWidth, outputHeight);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      if (!width) return;
      const bottom = outputHeight - frame.y - frame.height;  // WebGL counts rows from the bottom
      gl.viewport(frame.x, bottom, frame.width, frame.height);
      gl.useProgram(program);
      gl.uniform2i(sourceSize, width, height);
      // Mode 13h's 200 lines are scanned twice; the text screen's 400 once.
      gl.uniform1i(scanRepeat, height <= 200 ? 2 : 1);
      gl.uniform4i(frameAt, frame.x, bottom, frame.width, frame.height);
      gl.uniform1i(lookAt, look === 'vga' ? 1 : 0);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    return {
      upload(pixels, pictureWidth, pictureHeight) {
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, textures[0]);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        if (pictureWidth !== width || pictureHeight !== height) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, pictureWidth, pictureHeight, 0, gl.RGBA,
                        gl.UNSIGNED_BYTE, pixels);
          width = pictureWidth;
          height = pictureHeight;
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                           pixels);
        }
      },
      draw,
      // The picture drawn with the look at shotWidth x shotHeight, as a 2D canvas.
      snapshot(look, shotWidth, shotHeight) {
        const colour = gl.createRenderbuffer();
        gl.bindRenderbuffer(gl.RENDERBUFFER, colour);
        gl.renderbufferStorage(gl.RENDERBUFFER, gl.RGBA8, shotWidth, shotHeight);
        const framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, colour);
        draw(look, shotWidth, shotHeight, { x: 0, y: 0, width: shotWidth, height: shotHeight });
        const rows = new Uint8ClampedArray(shotWidth * shotHeight * 4);
        gl.readPixels(0, 0, shotWidth, shotHeight, gl.RGBA, gl.UNSIGNED_BYTE, rows);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.deleteFramebuffer(framebuffer);
        gl.deleteRenderbuffer(colour);
        const image = new ImageData(shotWidth, shotHeight);
        const rowBytes = shotWidth * 4;
        for (let y = 0; y < shotHeight; y++) {  // the bottom row first
          image.data.set(rows.subarray((shotHeight - 1 - y) * rowBytes,
                                       (shotHeight - y) * rowBytes), y * rowBytes);
        }
        const shot = document.createElement('canvas');
        shot.width = shotWidth;
        shot.height = shotHeight;
        shot.getContext('2d').putImageData(image, 0, 0);
        return shot;
      },
    };
  }

  // look: the look asked for (?look=vga); sharp where WebGL 2 cannot draw the others.
  tavrelPage.createDrawing = function (screen, look = 'sharp') {
    const painter = createGlPainter(screen);
    if (!painter) console.info('no WebGL 2: the picture is drawn on a 2D canvas, sharp only');
    if (!painter || !tavrelPage.LOOKS.includes(look)) look = 'sharp';
    const screenContext = painter ? null : screen.getContext('2d');
    const picture = document.createElement('canvas');  // the refresh at its own size
    const pictureContext = picture.getContext('2d');
    const prescaled = document.createElement('canvas');
    const prescaledContext = prescaled.getContext('2d');
    let havePicture = false;
    let drawNeeded = true;

    // Takes the program's presented picture (RGBA in its memory) as the one to draw.
    function upload(program) {
      const width = program._web_picture_width();
      const height = program._web_picture_height();
      const at = program._web_picture_rgba();
      if (picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
      }
      const pixels = new Uint8ClampedArray(program.HEAPU8.buffer, at, width * height * 4);
      if (painter) painter.upload(new Uint8Array(pixels.slice().buffer), width, height);
      pictureContext.putImageData(new ImageData(pixels.slice(), width, height), 0, 0);
      havePicture = true;
      drawNeeded = true;
    }

    // The window's scaling: a whole-number blow-up without smoothing, then a smooth shrink
    // into the centred 4:3 frame, so that only the edges between pixels are blended.
    function draw(program) {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(screen.clientWidth * ratio));
      const height = Math.max(1, Math.round(screen.clientHeight * ratio));
      if (screen.width !== width || screen.height !== height) {
        screen.width = width;
        screen.height = height;
      }
      drawNeeded = false;
      if (painter) {
        painter.draw(look, width, height, program ? frame(program) : { x: 0, y: 0, width: 1,
                                                                        height: 1 });
        return;
      }
      screenContext.fillStyle = '#000';
      screenContext.fillRect(0, 0, width, height);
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

    // The centred 4:3 frame the picture fills on the canvas, in device pixels.
    function frame(program) {
      const at = program._web_frame_geometry(screen.width, screen.height) >> 2;
      const [x, y, width, height] = program.HEAP32.subarray(at, at + 4);
      return { x, y, width, height };
    }

    // The presented picture at width x height, as a canvas: drawn with the look, or blown up
    // without smoothing where there is only the 2D canvas.
    function snapshot(width, height) {
      if (painter) return painter.snapshot(look, width, height);
      const shot = document.createElement('canvas');
      shot.width = width;
      shot.height = height;
      const shotContext = shot.getContext('2d');
      shotContext.imageSmoothingEnabled = false;
      shotContext.drawImage(picture, 0, 0, width, height);
      return shot;
    }

    return {
      upload, frame, snapshot,
      look: () => look,
      // The next look, round again; none but sharp without WebGL 2.
      nextLook: () => {
        if (!painter) return look;
        look = tavrelPage.LOOKS[(tavrelPage.LOOKS.indexOf(look) + 1) % tavrelPage.LOOKS.length];
        drawNeeded = true;
        return look;
      },
      hasPicture: () => havePicture,
      // Draws when the picture or the canvas's size changed since the last drawing.
      drawIfNeeded: (program) => { if (drawNeeded) draw(program); },
      invalidate: () => { drawNeeded = true; },
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
