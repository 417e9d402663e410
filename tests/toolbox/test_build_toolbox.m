function test_build_toolbox()
  % build_toolbox compiles all four MEX files with Octave's own mex, and the
  % files it builds give the same bits as the CMake-built ones.
  here = fileparts(mfilename('fullpath'));
  root = fileparts(fileparts(here));
  addpath(fullfile(root, 'toolbox'), '-end');  % its help files must not shadow the MEX files
  out = tempname();
  cleanup = onCleanup(@() remove_folder(out));
  evalc('built = build_toolbox(out);');
  assert(numel(built) == 4, 'build_toolbox returns the four files it built');
  for i = 1:numel(built)
    assert(isfile(built{i}), 'missing %s', built{i});
  end
  y = [2 0 0 0 0 0 0 0 0 0 0 4]';
  [A1, C1, k1] = ringpath(y, 1.05, 0.9, 2);      % the CMake build, on the path
  addpath(out);                                  % now the freshly built files
  [A2, C2, k2] = ringpath(y, 1.05, 0.9, 2);
  assert(strcmp(fileparts(which('ringpath')), out), 'the new build is the one called');
  expect_bits(A2, A1, 'A from build_toolbox');
  expect_bits(C2, C1, 'C from build_toolbox');
  expect_bits(k2, k1, 'k from build_toolbox');
  rmpath(out);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false);
  if exist(folder, 'dir')
    rmdir(folder, 's');
  end
end
