function test_build_toolbox()
  % build_toolbox compiles all four MEX files with Octave's own mex, single-
  % and multi-threaded, and the files it builds give the same bits as the
  % CMake-built ones.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'toolbox'), '-end');  % its help files must not shadow the MEX files
  y = [2 0 0 0 0 0 0 0 0 0 0 4]';
  Y = [y, circshift(y, 3), 0.5 + rand(12, 40)];
  x = linspace(-1, 4, 5e4);
  [A1, C1, k1] = ringpath(Y, 1.05, 0.9, 2);      % the CMake build, on the path
  [i1, w1] = gridbracket(x, [0 0.5 1 2 3]);
  for threads = [false true]
    out = tempname();
    cleanup = onCleanup(@() remove_folder(out));
    evalc('built = build_toolbox(out, threads);');
    assert(numel(built) == 4, 'build_toolbox returns the four files it built');
    for i = 1:numel(built)
      assert(isfile(built{i}), 'missing %s', built{i});
    end
    addpath(out);                                % now the freshly built files
    assert(strcmp(fileparts(which('ringpath')), out), 'the new build is the one called');
    [A2, C2, k2] = ringpath(Y, 1.05, 0.9, 2);
    [i2, w2] = gridbracket(x, [0 0.5 1 2 3]);
    what = sprintf(' from build_toolbox (threads %d)', threads);
    expect_bits(A2, A1, ['A' what]);
    expect_bits(C2, C1, ['C' what]);
    expect_bits(k2, k1, ['k' what]);
    expect_bits([i2; w2], [i1; w1], ['gridbracket' what]);
    rmpath(out);
    clear cleanup;
  end
end

function remove_folder(folder)
  confirm_recursive_rmdir(false);
  if exist(folder, 'dir')
    rmdir(folder, 's');
  end
end
