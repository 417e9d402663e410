function post_install(desc)
  % pkg install puts the .m files and the .mex files in different folders,
  % but Octave reads a MEX file's help from the .m file beside it: move each
  % help file next to its MEX file (where the MEX file still wins the call),
  % and the Info pages that doc NAME opens there too.
  mex_files = dir(fullfile(desc.archprefix, '*', '*.mex'));
  names = unique(regexprep({mex_files.name}, '\.mex$', ''));
  for i = 1:numel(names)
    found = dir(fullfile(desc.archprefix, '*', [names{i} '.mex']));
    help_file = fullfile(desc.dir, [names{i} '.m']);
    if ~isempty(found) && exist(help_file, 'file')
      movefile(help_file, fullfile(found(1).folder, [names{i} '.m']));
    end
  end
  % doc NAME looks for doc.info in the folder of NAME's file: the MEX files'.
  info_file = fullfile(desc.dir, 'doc.info');
  if ~isempty(mex_files) && exist(info_file, 'file')
    copyfile(info_file, fullfile(mex_files(1).folder, 'doc.info'));
  end
end
