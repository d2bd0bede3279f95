{ What the corpus scripts use beside the standard units when Free Pascal compiles them: the
  tests' Print routine. }
unit kvscompat;

{$mode delphi}

interface

type
  // The tests' host unit registers the same interface.
  IFoo = interface
    function GetName: string;
  end;

procedure Print(const s: string); overload;
procedure Print(i: Int64); overload;
procedure Print(d: Double); overload;
procedure Print(b: Boolean); overload;

implementation

procedure Print(const s: string);
begin
  WriteLn(s);
end;

procedure Print(i: Int64);
begin
  WriteLn(i);
end;

procedure Print(d: Double);
begin
  WriteLn(d);
end;

procedure Print(b: Boolean);
begin
  WriteLn(b);
end;

end.
