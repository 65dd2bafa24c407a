// drawing.js - the picture on the page: the presented refresh taken from the program's
// memory, and drawn into the page's canvas with the window's scaling; a screenshot of it.
'use strict';
(function (tavrelPage) {
  tavrelPage.createDrawing = function (screen) {
    const screenContext = screen.getContext('2d');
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

    // The centred 4:3 frame the picture fills on the canvas, in device pixels.
    function frame(program) {
      const at = program._web_frame_geometry(screen.width, screen.height) >> 2;
      const [x, y, width, height] = program.HEAP32.subarray(at, at + 4);
      return { x, y, width, height };
    }

    // The presented picture blown up to width x height without smoothing, as a canvas.
    function snapshot(width, height) {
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
      hasPicture: () => havePicture,
      // Draws when the picture or the canvas's size changed since the last drawing.
      drawIfNeeded: (program) => { if (drawNeeded) draw(program); },
      invalidate: () => { drawNeeded = true; },
    };
  };
})(window.tavrelPage = window.tavrelPage || {});
