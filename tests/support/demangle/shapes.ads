--  An Ada package whose object file carries a wide range of link names: overloading, operators, tasks,
--  protected objects, controlled types, stream attributes, nested subprograms and elaboration code.
with Ada.Finalization;
with Ada.Streams;

package Shapes is
   type Point is record
      X, Y : Integer;
   end record;

   function "+" (A, B : Point) return Point;
   function "=" (A, B : Point) return Boolean;
   function "<" (A, B : Point) return Boolean;
   function "&" (A, B : Point) return Point;
   function "abs" (A : Point) return Point;
   function "-" (A : Point) return Point;
   function "**" (A : Point; N : Natural) return Point;

   procedure Move (P : in out Point; D : Integer);
   procedure Move (P : in out Point; D : Point);

   type Handle is new Ada.Finalization.Controlled with record
      Id : Integer := 0;
   end record;
   overriding procedure Finalize (H : in out Handle);
   overriding procedure Adjust (H : in out Handle);

   type Sample is record
      V : Integer;
   end record;
   procedure Write_Sample
     (S : access Ada.Streams.Root_Stream_Type'Class; Item : Sample);
   for Sample'Write use Write_Sample;

   protected type Counter is
      procedure Increment;
      function Value return Integer;
      entry Wait_Positive;
   private
      Count : Integer := 0;
   end Counter;

   task type Worker is
      entry Start (N : Integer);
   end Worker;

   Table : array (1 .. 10) of Integer := (others => 0);

   function Nested_Sum (N : Integer) return Integer;
end Shapes;
